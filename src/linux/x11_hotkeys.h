#pragma once
#include <functional>
#include <string>
#include <vector>

#include "linux/ui_thread.h"
#include "platform/hotkeys.h"

namespace veltrox {

// Hotkeys as passive key grabs on the root window, on GDK's own X connection so the
// key events arrive on the GTK main loop. Each combination is grabbed once per state of
// CapsLock, NumLock and ScrollLock, so a lit lock key does not swallow the hotkey.
class X11HotkeyRegistrar final : public HotkeyRegistrar {
public:
    // Constructed on the UI thread, after the toolkit is up.
    X11HotkeyRegistrar();
    ~X11HotkeyRegistrar() override;
    X11HotkeyRegistrar(const X11HotkeyRegistrar&) = delete;
    X11HotkeyRegistrar& operator=(const X11HotkeyRegistrar&) = delete;

    void set_handler(std::function<void(const std::string& id, bool pressed)> on_key) override;
    Status register_hotkey(const std::string& id, const Hotkey& hotkey) override;
    void unregister_all() override;

private:
    friend struct X11HotkeyEvents;  // the X event filter
    struct Binding {
        std::string id;
        Hotkey hotkey;
        unsigned int keycode = 0;  // 0 while not grabbed, e.g. the keyboard lacks the key
        unsigned int modifiers = 0;
        std::vector<unsigned int> lock_variants;  // as grabbed, so they can be released exactly
        unsigned int ignored = 0;                 // lock bits that do not decide a match
    };
    // Whether the event was one of ours.
    bool on_key_event(unsigned int keycode, unsigned int state, bool pressed);
    // A binding the new mapping cannot hold stays listed and is tried again on the next change.
    void on_mapping_changed();
    Status grab(Binding& binding);
    void ungrab(const Binding& binding);

    UiThread ui_;
    // Touched on the UI thread only.
    std::function<void(const std::string&, bool)> on_key_;
    std::vector<Binding> bindings_;
    // The pressed hotkey's keycode and id, so its release is delivered even when the
    // modifiers were let go first.
    unsigned int held_keycode_ = 0;
    std::string held_id_;
};

}  // namespace veltrox
