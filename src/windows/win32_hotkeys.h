#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/hotkeys.h"
#include "windows/win32_ui_thread.h"

namespace veltrox {

// Hotkeys through RegisterHotKey on a message-only window of the UI thread. Windows reports only
// presses, so the release is found by watching the pressed key's state until it goes up; where that
// state cannot be read (an elevated window in front) it reads as up, so a release comes early, never late.
class Win32HotkeyRegistrar final : public HotkeyRegistrar {
public:
    explicit Win32HotkeyRegistrar(Win32UiThread& ui);
    ~Win32HotkeyRegistrar() override;
    Win32HotkeyRegistrar(const Win32HotkeyRegistrar&) = delete;
    Win32HotkeyRegistrar& operator=(const Win32HotkeyRegistrar&) = delete;

    void set_handler(std::function<void(const std::string& id, bool pressed)> on_key) override;
    Status register_hotkey(const std::string& id, const Hotkey& hotkey) override;
    void unregister_all() override;

private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void on_pressed(int hotkey_id);
    void on_release_check();
    void deliver(const std::string& id, bool pressed);

    struct Binding {
        std::string id;
        int hotkey_id = 0;
        unsigned int virtual_key = 0;
    };

    Win32UiThread& ui_;
    // Touched on the UI thread only.
    HWND window_ = nullptr;
    std::string window_error_;  // why the window could not be made
    std::function<void(const std::string&, bool)> on_key_;
    std::vector<Binding> bindings_;
    int next_hotkey_id_ = 1;
    // The pressed hotkey, kept past unregister_all so its release still arrives.
    unsigned int held_key_ = 0;
    std::string held_id_;
};

}  // namespace veltrox
