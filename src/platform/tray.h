#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/hotkeys.h"

namespace veltrox {

struct TrayItem {
    enum class Kind { item, check, separator };
    Kind kind = Kind::item;
    std::string id;
    std::string label;
    std::optional<Hotkey> hint;  // shown beside the label; informational only
    bool checked = false;        // check items
};

// The notification-area icon, with the application's icon and a menu that opens on
// either button. Every operation may be called from any thread.
class Tray {
public:
    virtual ~Tray() = default;
    // Once. Chosen items arrive on the UI thread with their ids.
    virtual Status create(const std::vector<TrayItem>& menu, std::function<void(const std::string& item_id)> on_select) = 0;
    // Replaces the whole menu; before `create` it does nothing.
    virtual Status set_menu(const std::vector<TrayItem>& menu) = 0;
};

}  // namespace veltrox
