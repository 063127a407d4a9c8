#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"
#include "windows/win32_ui_thread.h"

namespace veltrox {

// Shell_NotifyIconW (version 4) with a popup menu on either button. The icon belongs to a hidden
// top-level window of the UI thread: message-only windows miss the shell's "TaskbarCreated"
// broadcast, on which the icon is added again after the shell restarts.
class Win32Tray final : public Tray {
public:
    // `icon` null: the executable's own icon; otherwise one the caller keeps alive.
    explicit Win32Tray(Win32UiThread& ui, HICON icon = nullptr);
    ~Win32Tray() override;
    Win32Tray(const Win32Tray&) = delete;
    Win32Tray& operator=(const Win32Tray&) = delete;

    Status create(const std::vector<TrayItem>& menu, std::function<void(const std::string& item_id)> on_select) override;
    Status set_menu(const std::vector<TrayItem>& menu) override;

    // The icon's owner, with which the shell names the icon; null before `create`.
    HWND window() const { return window_; }
    static constexpr UINT kIconId = 1;

private:
    struct Menu;
    static Result<std::shared_ptr<const Menu>> build_menu(const std::vector<TrayItem>& items);
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void add_icon();
    void open_menu(POINT at);

    Win32UiThread& ui_;
    // Touched on the UI thread only.
    HICON icon_;
    bool own_icon_ = false;
    HWND window_ = nullptr;
    UINT taskbar_created_ = 0;
    std::shared_ptr<const Menu> menu_;  // shared with an open menu, which a replacement must not pull away
    bool menu_open_ = false;
    std::function<void(const std::string&)> on_select_;
};

// A key hint as the menu shows it after its label, e.g. "Ctrl+Shift+F1".
std::wstring tray_hint_text(const Hotkey& hotkey);

}  // namespace veltrox
