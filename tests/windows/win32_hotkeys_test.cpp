/*
 * Checks how accelerators turn into virtual keys, and how system-wide hotkeys are delivered,
 * refused and given up. The registrar tests run a separate UI thread, inject real key input and
 * compare the id and pressed pairs that the handler stored in a Heard. Tests about contention
 * start a child process that tries to hold the same combination and prints "held" or "refused" as
 * its first line. Where events are expected, the handler is set and the hotkeys registered before
 * any key is sent.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "child_modes.h"
#include "child_process.h"
#include "heard.h"
#include "core/accelerator.h"
#include "running_ui_thread.h"
#include "synthetic_input.h"
#include "windows/hotkey_virtual_key.h"
#include "windows/wide_text.h"
#include "windows/win32_hotkeys.h"

namespace veltrox {
namespace {

using KeyEvent = std::pair<std::string, bool>;

// The handler keeps a reference, so heard has to outlive the registrar that calls it. The tests
// get this by declaring heard before the registrar.
std::function<void(const std::string&, bool)> handler_for(Heard<KeyEvent>& heard) {
    return [&heard](const std::string& id, bool pressed) { heard.add({id, pressed}); };
}

// Returns a value, so it cannot use a fatal assertion: a failed parse is recorded with EXPECT and
// the caller goes on with an empty Hotkey.
Hotkey parsed(const char* accelerator) {
    auto hotkey = parse_accelerator(accelerator);
    EXPECT_TRUE(hotkey) << accelerator;
    return hotkey ? *hotkey : Hotkey{};
}

// Builds the child's arguments as the mode word and two decimal numbers: MOD_SHIFT with VK_F6
// becomes the mode followed by "4 117".
std::wstring hold_arguments(UINT modifiers, UINT virtual_key) {
    return widen(kChildHoldHotkey) + L" " + std::to_wstring(modifiers) + L" " + std::to_wstring(virtual_key);
}

TEST(Win32HotkeyKeys, EveryKeyNameTheParserKnowsHasItsVirtualKey) {
    const std::vector<std::pair<std::string, unsigned int>> named = {
        {"Space", VK_SPACE},   {"Enter", VK_RETURN},    {"Return", VK_RETURN},    {"Tab", VK_TAB},
        {"Backspace", VK_BACK}, {"Delete", VK_DELETE},  {"Del", VK_DELETE},       {"Insert", VK_INSERT},
        {"Home", VK_HOME},     {"End", VK_END},         {"PageUp", VK_PRIOR},     {"PageDown", VK_NEXT},
        {"Up", VK_UP},         {"ArrowUp", VK_UP},      {"Down", VK_DOWN},        {"ArrowDown", VK_DOWN},
        {"Left", VK_LEFT},     {"ArrowLeft", VK_LEFT},  {"Right", VK_RIGHT},      {"ArrowRight", VK_RIGHT},
        {"Escape", VK_ESCAPE}, {"Esc", VK_ESCAPE},      {"KeyQ", 'Q'},            {"q", 'Q'},
        {"Digit7", '7'},       {"F1", VK_F1},           {"f12", VK_F12},          {"F24", VK_F24},
    };
    // Letters and digits have virtual keys equal to their ASCII capitals and digits, and the
    // function keys are consecutive, so the loops can compute the expected codes: F24 is VK_F1 +
    // 23.
    std::vector<std::pair<std::string, unsigned int>> every = named;
    for (char c = 'A'; c <= 'Z'; ++c) every.emplace_back(std::string(1, c), c);
    for (char c = '0'; c <= '9'; ++c) every.emplace_back(std::string(1, c), c);
    for (int f = 1; f <= 24; ++f) every.emplace_back("F" + std::to_string(f), VK_F1 + f - 1);
    for (const auto& [name, virtual_key] : every) {
        auto hotkey = parse_accelerator(name);
        ASSERT_TRUE(hotkey) << name;
        EXPECT_EQ(virtual_key_of_key(hotkey->key), virtual_key) << name;
    }
    // These skip the parser, so only its normalised spelling counts: "a" and "space" give 0 here,
    // although the parser turns "q" into a key that maps to 'Q'.
    for (const char* unknown : {"", "F0", "F25", "F01", "F100", "a", "space", "Nope"})
        EXPECT_EQ(virtual_key_of_key(unknown), 0u) << unknown;
}

TEST(Win32HotkeyRegistrar, PressesAndReleasesReachTheHandlerOnTheUiThreadWithTheirIds) {
    RunningUiThread ui;
    Heard<KeyEvent> heard(ui.thread_id());
    Win32HotkeyRegistrar registrar(ui.ui());
    registrar.set_handler(handler_for(heard));
    ASSERT_TRUE(registrar.register_hotkey("capture", parsed("Ctrl+Shift+F7")));
    ASSERT_TRUE(registrar.register_hotkey("paste", parsed("Alt+F8")));

    // The bare key first: it is not the hotkey, so the first event must come from the combination.
    tap_keys({VK_F8});
    // Press and release are sent apart, so the press is checked before any release exists.
    press_keys({VK_MENU, VK_F8});
    EXPECT_EQ(heard.first(1), (std::vector<KeyEvent>{{"paste", true}}));
    release_keys({VK_MENU, VK_F8});
    EXPECT_EQ(heard.first(2), (std::vector<KeyEvent>{{"paste", true}, {"paste", false}}));
    tap_keys({VK_CONTROL, VK_SHIFT, VK_F7});
    // The expected list is cumulative: first(4) begins again with the two events already checked.
    EXPECT_EQ(heard.first(4), (std::vector<KeyEvent>{{"paste", true}, {"paste", false}, {"capture", true},
                                                     {"capture", false}}));
    EXPECT_TRUE(heard.on_ui_thread());
}

TEST(Win32HotkeyRegistrar, AHandlerThatUnregistersEverythingStillHearsTheRelease) {
    RunningUiThread ui;
    Heard<KeyEvent> heard(ui.thread_id());
    Win32HotkeyRegistrar registrar(ui.ui());
    // As a pause chosen by the key itself: the handler calls back in on the UI thread.
    registrar.set_handler([&](const std::string& id, bool pressed) {
        // The hotkey is dropped before the press is recorded, so the release expected below
        // belongs to a registration that is already gone.
        if (pressed) registrar.unregister_all();
        heard.add({id, pressed});
    });
    ASSERT_TRUE(registrar.register_hotkey("toggle_hide", parsed("Shift+F6")));
    tap_keys({VK_SHIFT, VK_F6});
    EXPECT_EQ(heard.first(2), (std::vector<KeyEvent>{{"toggle_hide", true}, {"toggle_hide", false}}));
    // Windows gives a combination to one holder at a time, so "held" proves that the registrar
    // really let go of it.
    EXPECT_EQ(ChildProcess(hold_arguments(MOD_SHIFT, VK_F6)).read_line(), "held");
}

TEST(Win32HotkeyRegistrar, ACombinationAnotherProgramHoldsIsRefusedUntilItLetsGo) {
    RunningUiThread ui;
    Win32HotkeyRegistrar registrar(ui.ui());
    ChildProcess other(hold_arguments(MOD_CONTROL | MOD_ALT, VK_F9));
    // Waiting for "held" fixes the order of the two processes; without it the registrar could take
    // the combination first.
    ASSERT_EQ(other.read_line(), "held");

    Status refused = registrar.register_hotkey("capture", parsed("Ctrl+Alt+F9"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "다른 프로그램이 이미 쓰고 있습니다");
    // A refusal holds nothing and leaves the other keys free to register.
    EXPECT_TRUE(registrar.register_hotkey("paste", parsed("Ctrl+Alt+F10")));

    // The child has to end before the retry, because the combination is free only once its holder
    // has let go.
    ASSERT_EQ(other.end(), 0u);
    EXPECT_TRUE(registrar.register_hotkey("capture", parsed("Ctrl+Alt+F9")));
}

TEST(Win32HotkeyRegistrar, UnregisterAllLetsOtherProgramsTakeTheCombinations) {
    RunningUiThread ui;
    Win32HotkeyRegistrar registrar(ui.ui());
    ASSERT_TRUE(registrar.register_hotkey("capture", parsed("Shift+Alt+F11")));
    ASSERT_TRUE(registrar.register_hotkey("paste", parsed("Win+Insert")));
    // Both combinations are tried before and after unregister_all, so releasing just one of them
    // would fail the test.
    EXPECT_EQ(ChildProcess(hold_arguments(MOD_SHIFT | MOD_ALT, VK_F11)).read_line(), "refused");
    EXPECT_EQ(ChildProcess(hold_arguments(MOD_WIN, VK_INSERT)).read_line(), "refused");

    registrar.unregister_all();
    EXPECT_EQ(ChildProcess(hold_arguments(MOD_SHIFT | MOD_ALT, VK_F11)).read_line(), "held");
    EXPECT_EQ(ChildProcess(hold_arguments(MOD_WIN, VK_INSERT)).read_line(), "held");
}

TEST(Win32HotkeyRegistrar, AKeyWindowsHasNoCodeForIsRefusedByName) {
    RunningUiThread ui;
    Win32HotkeyRegistrar registrar(ui.ui());
    // The Hotkey is built by hand to bring a key name whose virtual key is 0 to the registrar
    // without the parser.
    Status refused = registrar.register_hotkey("capture", Hotkey{kModifierCtrl, "Nope"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "알 수 없는 키입니다: Nope");
}

}  // namespace
}  // namespace veltrox
