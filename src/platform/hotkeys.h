#pragma once
#include <functional>
#include <string>

#include "base/result.h"

namespace veltrox {

// System-wide hotkeys; presses arrive on the UI thread with the id given at registration.
class HotkeyRegistrar {
public:
    virtual ~HotkeyRegistrar() = default;
    virtual void set_handler(std::function<void(const std::string& id)> on_press) = 0;
    virtual Status validate(const std::string& accelerator) = 0;
    virtual Status register_hotkey(const std::string& id, const std::string& accelerator) = 0;
    virtual void unregister_hotkey(const std::string& id) = 0;
};

}  // namespace veltrox
