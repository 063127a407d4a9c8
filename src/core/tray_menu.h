#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_store.h"
#include "platform/tray.h"

namespace veltrox {

// One entry of the tray menu; an action entry takes the hotkey action's id and label, and the
// action's key is its hint.
struct TrayEntry {
    TrayItem::Kind kind;
    std::string_view id;
    std::string_view label;
    bool runs_action = false;
};
constexpr TrayEntry action_entry(const HotkeyAction& action) {
    return {TrayItem::Kind::item, action.id, action.label, true};
}
inline constexpr std::array<TrayEntry, 11> kTrayEntries{{
    action_entry(kHotkeyActions[0]),
    action_entry(kHotkeyActions[1]),
    {TrayItem::Kind::item, "restore", "닫은 고정 창 복구"},
    action_entry(kHotkeyActions[2]),
    action_entry(kHotkeyActions[3]),
    {TrayItem::Kind::separator, "", ""},
    {TrayItem::Kind::item, "settings", "설정…"},
    {TrayItem::Kind::check, "pause", "단축키 일시 해제"},
    {TrayItem::Kind::separator, "", ""},
    {TrayItem::Kind::item, "restart", "재시작"},
    {TrayItem::Kind::item, "quit", "종료"},
}};

// The hotkey action a tray entry runs, or empty.
std::string_view tray_entry_action(std::string_view item_id);

// The menu for these settings: each action entry hinted with the last of its bindings that
// parses, the pause entry ticked while the hotkeys are paused.
std::vector<TrayItem> build_tray_menu(const Settings& settings, bool paused);

// The notification-area icon's menu, kept in step with the keys and the pause.
class TrayMenu {
public:
    TrayMenu(Tray& tray, SettingsStore& store, const std::atomic<bool>& paused);

    // Once at start-up; chosen entries arrive on the UI thread.
    Status create(std::function<void(const std::string& item_id)> on_select);
    // From any thread; a failure keeps the previous menu.
    void rebuild();

private:
    Result<std::vector<TrayItem>> current_menu();

    Tray& tray_;
    SettingsStore& store_;
    const std::atomic<bool>& paused_;
};

}  // namespace veltrox
