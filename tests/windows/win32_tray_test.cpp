#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/accelerator.h"
#include "heard.h"
#include "running_ui_thread.h"
#include "synthetic_input.h"
#include "test_window.h"
#include "windows/resource_ids.h"
#include "windows/win32_tray.h"

namespace veltrox {
namespace {

TrayItem item(const char* id, const char* label, std::optional<Hotkey> hint = std::nullopt) {
    return {TrayItem::Kind::item, id, label, std::move(hint), false};
}
TrayItem check(const char* id, const char* label, bool checked, std::optional<Hotkey> hint = std::nullopt) {
    return {TrayItem::Kind::check, id, label, std::move(hint), checked};
}
TrayItem separator() { return {TrayItem::Kind::separator, "", "", std::nullopt, false}; }

POINT middle(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

HWND wine_tray_icon() {
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    return tray ? FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr) : nullptr;
}

// Where the shell shows the icon, once it can be clicked there: its own answer, or else the icon
// window of Wine's tray, which does not give that answer.
std::optional<RECT> icon_place(HWND owner) {
    NOTIFYICONIDENTIFIER id{};
    id.cbSize = sizeof id;
    id.hWnd = owner;
    id.uID = Win32Tray::kIconId;
    RECT place{};
    if (SUCCEEDED(Shell_NotifyIconGetRect(&id, &place))) return place;
    HWND icon = wine_tray_icon();
    if (!icon || !IsWindowVisible(icon) || !GetWindowRect(icon, &place)) return std::nullopt;
    return place;
}

// The only icon in the tests' tray is ours.
bool icon_gone(HWND owner) {
    NOTIFYICONIDENTIFIER id{};
    id.cbSize = sizeof id;
    id.hWnd = owner;
    id.uID = Win32Tray::kIconId;
    RECT place{};
    return FAILED(Shell_NotifyIconGetRect(&id, &place)) && !wine_tray_icon();
}

HWND open_menu_window() {
    HWND menu = FindWindowW(L"#32768", nullptr);
    return menu && IsWindowVisible(menu) ? menu : nullptr;
}

// Whether the UI thread's menu loop has the mouse, so a click outside the menu reaches it.
bool menu_is_tracking(DWORD ui_thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(ui_thread, &info) && (info.flags & GUI_INMENUMODE) && info.hwndCapture;
}

// Clicks the icon and answers the menu it opens, or null.
HMENU click_icon(HWND owner, DWORD ui_thread, bool right_button) {
    // Wine's tray window can still be moving into the window manager's place when a new icon is
    // first seen; a click that missed is made again where the icon is then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<RECT> place;
        // A menu loop still winding down would take the click for itself.
        if (!pump_until([&] { return !menu_is_tracking(ui_thread) && (place = icon_place(owner)).has_value(); }))
            return nullptr;
        click_at(middle(*place), right_button);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        HWND window = nullptr;
        pump_until([&] {
            window = open_menu_window();
            return (window && menu_is_tracking(ui_thread)) || std::chrono::steady_clock::now() > give_up;
        });
        if (window && menu_is_tracking(ui_thread)) return reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
    }
    return nullptr;
}

void choose(HMENU menu, int position) {
    RECT place{};
    ASSERT_TRUE(GetMenuItemRect(nullptr, menu, position, &place));
    click_at(middle(place));
}

struct Shown {
    std::wstring text;
    UINT state;
    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& shown, std::ostream* out) { *out << testing::PrintToString(shown.text) << " " << shown.state; }

std::vector<Shown> shown_entries(HMENU menu) {
    std::vector<Shown> entries;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
        entries.push_back({text, GetMenuState(menu, i, MF_BYPOSITION) & (MF_CHECKED | MF_SEPARATOR)});
    }
    return entries;
}

Hotkey parsed(const char* accelerator) { return parse_accelerator(accelerator).value(); }

// A tray with a stock icon: the test program carries no icon of the app's.
struct TrayFixture {
    RunningUiThread ui;
    Heard<std::string> chosen{ui.thread_id()};
    std::optional<Win32Tray> tray{std::in_place, ui.ui(), LoadIconW(nullptr, IDI_APPLICATION)};
    Status create(const std::vector<TrayItem>& items) {
        return tray->create(items, [this](const std::string& id) { chosen.add(id); });
    }
    // The next test's icon could otherwise be mistaken for this one while the shell removes it.
    ~TrayFixture() {
        if (!tray) return;
        const HWND owner = tray->window();
        tray.reset();
        pump_until([&] { return icon_gone(owner); });
    }
};

TEST(Win32Tray, AClickOpensTheMenuOfTheItemsAndTheChoiceArrivesOnTheUiThread) {
    TrayFixture f;
    ASSERT_TRUE(f.create({
        item("capture", "캡처", parsed("Ctrl+F1")),
        item("restore", "닫은 고정 창 복구"),
        separator(),
        check("pause", "단축키 일시 해제", true),
        check("other", "Cut & paste", false, parsed("Ctrl+Alt+Shift+Win+PageUp")),
    }));
    HMENU menu = click_icon(f.tray->window(), f.ui.thread_id(), false);
    ASSERT_TRUE(menu);
    EXPECT_EQ(shown_entries(menu), (std::vector<Shown>{
                                       {L"캡처\tCtrl+F1", 0},
                                       {L"닫은 고정 창 복구", 0},
                                       {L"", MF_SEPARATOR},
                                       {L"단축키 일시 해제", MF_CHECKED},
                                       {L"Cut && paste\tCtrl+Alt+Shift+Win+PageUp", 0},
                                   }));
    choose(menu, 1);
    EXPECT_EQ(f.chosen.first(1), std::vector<std::string>{"restore"});
    EXPECT_TRUE(f.chosen.on_ui_thread());
}

TEST(Win32Tray, TheRightButtonOpensTheReplacedMenuAndAClickElsewhereChoosesNothing) {
    TrayFixture f;
    ASSERT_TRUE(f.tray->set_menu({item("early", "before create")}));  // nothing to replace yet
    ASSERT_TRUE(f.create({item("capture", "캡처")}));
    ASSERT_TRUE(f.tray->set_menu({item("settings", "설정…"), check("pause", "단축키 일시 해제", false)}));

    HMENU menu = click_icon(f.tray->window(), f.ui.thread_id(), true);
    ASSERT_TRUE(menu);
    EXPECT_EQ(shown_entries(menu), (std::vector<Shown>{{L"설정…", 0}, {L"단축키 일시 해제", 0}}));
    // Wine's tray window may take the activation back after the click, which leaves the menu blind to
    // clicks outside it; the shell on Windows lets the icon's owner keep it.
    SetForegroundWindow(f.tray->window());
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == f.tray->window(); }));
    click_at({1000, 600});
    ASSERT_TRUE(pump_until([] { return open_menu_window() == nullptr; }));

    menu = click_icon(f.tray->window(), f.ui.thread_id(), true);
    ASSERT_TRUE(menu);
    choose(menu, 1);
    // Had the click elsewhere chosen anything, it would have come first.
    EXPECT_EQ(f.chosen.first(1), std::vector<std::string>{"pause"});
}

TEST(Win32Tray, TheIconComesBackWhenTheShellRestartsAndGoesWithTheTray) {
    TrayFixture f;
    ASSERT_TRUE(f.create({item("quit", "종료")}));
    const HWND owner = f.tray->window();
    ASSERT_TRUE(pump_until([&] { return icon_place(owner).has_value(); }));

    // As a restarting shell loses every icon and then tells every top-level window it is back.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = Win32Tray::kIconId;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_TRUE(pump_until([&] { return icon_gone(owner); }));
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // Clicking proves the icon speaks version 4 again, which the menu relies on.
    HMENU menu = click_icon(owner, f.ui.thread_id(), false);
    ASSERT_TRUE(menu);
    choose(menu, 0);
    EXPECT_EQ(f.chosen.first(1), std::vector<std::string>{"quit"});

    f.tray.reset();
    EXPECT_TRUE(pump_until([&] { return icon_gone(owner); }));
}

TEST(Win32Tray, WithoutAnIconOfItsOwnTheProgramCannotHaveATray) {
    RunningUiThread ui;
    Win32Tray tray(ui.ui());
    Status created = tray.create({item("quit", "종료")}, [](const std::string&) {});
    if (FindResourceW(nullptr, MAKEINTRESOURCEW(VELTROX_APP_ICON), RT_GROUP_ICON)) {
        EXPECT_TRUE(created);
    } else {
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error(), "앱 아이콘이 없습니다");
    }
}

}  // namespace
}  // namespace veltrox
