/*
 * Checks the tray menu model as plain data, with no icon on screen. One test fixes the order,
 * kinds, labels and key hints of the menu built from untouched settings; the other changes the
 * stored keys and the pause flag and looks at the entries affected. Both address entries by
 * position, so inserting or moving one shifts the indexes here.
 */
#include <gtest/gtest.h>

#include "core/tray_menu.h"

namespace veltrox {
namespace {

std::vector<std::optional<Hotkey>> hints(const std::vector<TrayItem>& menu) {
    std::vector<std::optional<Hotkey>> out;
    for (const TrayItem& item : menu) out.push_back(item.hint);
    return out;
}

TEST(TrayMenuModel, FreshSettingsGiveElevenEntriesWithTheDefaultKeys) {
    const std::vector<TrayItem> menu = build_tray_menu(Settings{}, false);
    using K = TrayItem::Kind;
    const std::vector<std::tuple<K, std::string, std::string>> expected{
        {K::item, "capture", "캡처"},
        {K::item, "paste", "클립보드 이미지 고정"},
        {K::item, "restore", "닫은 고정 창 복구"},
        {K::item, "toggle_hide", "고정 창 숨기기/보이기"},
        {K::item, "toggle_click_through", "고정 창 클릭 통과 켜기/끄기"},
        {K::separator, "", ""},
        {K::item, "settings", "설정…"},
        {K::check, "pause", "단축키 일시 해제"},
        {K::separator, "", ""},
        {K::item, "restart", "재시작"},
        {K::item, "quit", "종료"},
    };
    // Stops the test on a size mismatch, since the loop indexes `expected` with positions taken
    // from `menu`.
    ASSERT_EQ(menu.size(), expected.size());
    for (size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(std::tie(menu[i].kind, menu[i].id, menu[i].label),
                  std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])))
            << "entry " << i + 1;
        EXPECT_FALSE(menu[i].checked);
    }
    const std::optional<Hotkey> none;
    EXPECT_EQ(hints(menu), (std::vector<std::optional<Hotkey>>{
                               Hotkey{0, "F1"}, Hotkey{0, "F3"}, none, Hotkey{kModifierShift, "F3"},
                               Hotkey{kModifierAlt, "F3"}, none, none, none, none, none, none}));
}

TEST(TrayMenuModel, HintsFollowTheStoredKeysAndThePauseTicks) {
    Settings settings;
    // Replaces the whole map, so the two keys named here are the only stored ones:
    // "ctrl+shift+KeyA" must come out as both modifier bits plus "A".
    settings.hotkeys = {{"capture", "ctrl+shift+KeyA"}, {"toggle_click_through", "Alt+Nope"}};
    const std::vector<TrayItem> menu = build_tray_menu(settings, true);
    EXPECT_EQ(menu[0].hint, (Hotkey{kModifierCtrl | kModifierShift, "A"}));
    EXPECT_EQ(menu[4].hint, std::nullopt) << "a key that does not parse has no hint";
    EXPECT_TRUE(menu[7].checked);
    EXPECT_EQ(tray_entry_action("toggle_hide"), "toggle_hide");
    // An entry can be in the menu and still map to no action, shown by the empty string.
    EXPECT_EQ(tray_entry_action("restore"), "");
}

}  // namespace
}  // namespace veltrox
