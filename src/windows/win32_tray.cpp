#include "windows/win32_tray.h"

#include <windowsx.h>
#include <shellapi.h>

#include <utility>

#include "windows/event_window.h"
#include "windows/resource_ids.h"
#include "windows/wide_text.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

constexpr const wchar_t* kClassName = L"veltrox.tray";
constexpr UINT kIconMessage = WM_APP + 1;

// '&' would otherwise underline the next letter as a menu mnemonic.
std::wstring menu_label(const std::string& label) {
    std::wstring out;
    for (wchar_t c : widen(label)) {
        out += c;
        if (c == L'&') out += L'&';
    }
    return out;
}

NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = Win32Tray::kIconId;
    return data;
}

}  // namespace

struct Win32Tray::Menu {
    HMENU handle = nullptr;
    std::vector<TrayItem> items;  // command id i + 1 is items[i]
    ~Menu() {
        if (handle) DestroyMenu(handle);
    }
};

std::wstring tray_hint_text(const Hotkey& hotkey) {
    std::wstring text;
    if (hotkey.modifiers & kModifierCtrl) text += L"Ctrl+";
    if (hotkey.modifiers & kModifierAlt) text += L"Alt+";
    if (hotkey.modifiers & kModifierShift) text += L"Shift+";
    if (hotkey.modifiers & kModifierSuper) text += L"Win+";
    return text + widen(hotkey.key);
}

Win32Tray::Win32Tray(Win32UiThread& ui, HICON icon) : ui_(ui), icon_(icon) {}

Win32Tray::~Win32Tray() {
    ui_.call([this] {
        if (window_) {
            NOTIFYICONDATAW data = icon_data(window_);
            Shell_NotifyIconW(NIM_DELETE, &data);
            DestroyWindow(window_);
        }
        menu_.reset();
        if (own_icon_) DestroyIcon(icon_);
    });
}

Status Win32Tray::create(const std::vector<TrayItem>& menu, std::function<void(const std::string& item_id)> on_select) {
    return ui_.call([&]() -> Status {
        if (window_) return {};
        if (!icon_) {
            icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VELTROX_APP_ICON),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
            if (!icon_) return fail("앱 아이콘이 없습니다");
            own_icon_ = true;
        }
        auto built = build_menu(menu);
        if (!built) return fail(built.error());

        window_ = create_event_window(kClassName, &Win32Tray::window_procedure, nullptr, this);
        if (!window_) return fail(win32_error_text("CreateWindowExW"));
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
        // An elevated process would otherwise never hear the shell's broadcast.
        ChangeWindowMessageFilterEx(window_, taskbar_created_, MSGFLT_ALLOW, nullptr);
        menu_ = std::move(*built);
        on_select_ = std::move(on_select);
        add_icon();
        return {};
    });
}

Status Win32Tray::set_menu(const std::vector<TrayItem>& menu) {
    return ui_.call([&]() -> Status {
        if (!window_) return {};
        auto built = build_menu(menu);
        if (!built) return fail(built.error());
        menu_ = std::move(*built);
        return {};
    });
}

Result<std::shared_ptr<const Win32Tray::Menu>> Win32Tray::build_menu(const std::vector<TrayItem>& items) {
    auto menu = std::make_shared<Menu>();
    menu->items = items;
    menu->handle = CreatePopupMenu();
    if (!menu->handle) return fail(win32_error_text("CreatePopupMenu"));
    for (size_t i = 0; i < items.size(); ++i) {
        const TrayItem& item = items[i];
        BOOL added = FALSE;
        if (item.kind == TrayItem::Kind::separator) {
            added = AppendMenuW(menu->handle, MF_SEPARATOR, 0, nullptr);
        } else {
            std::wstring text = menu_label(item.label);
            // After a tab the menu aligns the hint to the right, as it does for accelerators.
            if (item.hint) text += L"\t" + tray_hint_text(*item.hint);
            const UINT flags = MF_STRING | (item.kind == TrayItem::Kind::check && item.checked ? MF_CHECKED : 0);
            added = AppendMenuW(menu->handle, flags, i + 1, text.c_str());
        }
        if (!added) return fail(win32_error_text("AppendMenuW"));
    }
    return std::shared_ptr<const Menu>(std::move(menu));
}

void Win32Tray::add_icon() {
    NOTIFYICONDATAW data = icon_data(window_);
    data.uFlags = NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = icon_;
    // A shell that is not up yet (early at login) says "TaskbarCreated" once it is, and we add it then.
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
}

void Win32Tray::open_menu(POINT at) {
    if (menu_open_) return;
    menu_open_ = true;
    const std::shared_ptr<const Menu> menu = menu_;
    // Without it the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window_);
    const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
        menu->handle, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, window_,
        nullptr));
    // Lets the menu's own loop notice it has ended before the next one opens.
    PostMessageW(window_, WM_NULL, 0, 0);
    menu_open_ = false;
    if (chosen == 0 || chosen > menu->items.size()) return;
    // A copy: the handler may replace the menu and itself.
    if (auto on_select = on_select_) on_select(menu->items[chosen - 1].id);
}

LRESULT CALLBACK Win32Tray::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = event_window_owner<Win32Tray>(window);
    if (self && message == kIconMessage && HIWORD(lparam) == kIconId) {
        switch (LOWORD(lparam)) {
            case NIN_SELECT:
            case NIN_KEYSELECT:
            case WM_CONTEXTMENU:
                self->open_menu({GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
                break;
            default:
                break;
        }
        return 0;
    }
    if (self && self->taskbar_created_ != 0 && message == self->taskbar_created_) {
        self->add_icon();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veltrox
