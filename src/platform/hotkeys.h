#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/result.h"

namespace veltrox {

// Modifier bits of a hotkey; Command is the Super (Windows) key.
enum HotkeyModifier : uint8_t {
    kModifierCtrl = 1,
    kModifierAlt = 2,
    kModifierShift = 4,
    kModifierSuper = 8,
};

// A parsed accelerator. `key` is the canonical name of one physical key: "A".."Z", "0".."9",
// "F1".."F24", "Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
// "PageUp", "PageDown", "Up", "Down", "Left", "Right", or another name the parser knows.
// Two spellings of the same combination parse to equal values.
struct Hotkey {
    uint8_t modifiers = 0;
    std::string key;
    bool operator==(const Hotkey&) const = default;
};

// System-wide hotkeys. Every operation may be called from any thread.
class HotkeyRegistrar {
public:
    virtual ~HotkeyRegistrar() = default;
    // Key events of registered hotkeys arrive on the UI thread with the id given at
    // registration; `pressed` is false for a release.
    virtual void set_handler(std::function<void(const std::string& id, bool pressed)> on_key) = 0;
    // Holds the combination system-wide; a refusal (most often: another program holds it)
    // is the error text.
    virtual Status register_hotkey(const std::string& id, const Hotkey& hotkey) = 0;
    virtual void unregister_all() = 0;

    // Where the desktop binds the keys itself (a shortcuts portal), it shows each action by this text;
    // given before the first registration.
    virtual void describe(const std::string& id, const std::string& label) {
        (void)id;
        (void)label;
    }
    // Whether the desktop, not this registrar, decides which keys start the actions.
    virtual bool desktop_binds() const { return false; }
    // The keys the desktop bound, by id, in its own words; an id it left unbound is absent.
    virtual std::map<std::string, std::string> desktop_triggers() { return {}; }
};

}  // namespace veltrox
