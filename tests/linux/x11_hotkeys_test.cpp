// The hotkey registrar on a real X server. A second connection plays the other
// programs: it holds keys of its own, presses keys through XTest and remaps the keyboard.
#include <gtest/gtest.h>

// After gtest, before our headers: Xlib's Status macro clashes with our type.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#undef Status

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "linux/x11_display.h"
#include "linux/x11_hotkeys.h"
#include "ui_loop.h"
#include "x11_test_client.h"

namespace veltrox {
namespace {

using x11_test::wait_until;
using namespace std::chrono_literals;
using KeyEvent = std::pair<std::string, bool>;

// What the registrar delivered, in order.
class Heard {
public:
    std::function<void(const std::string&, bool)> handler() {
        return [this](const std::string& id, bool pressed) {
            std::lock_guard lock(mutex_);
            events_.emplace_back(id, pressed);
        };
    }
    std::vector<KeyEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<KeyEvent> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    // What was heard once a press and a release have come, or by the time limit.
    std::vector<KeyEvent> take_press(std::chrono::milliseconds limit = 5000ms) {
        wait_until([&] { return events().size() >= 2; }, limit);
        return take();
    }

private:
    std::mutex mutex_;
    std::vector<KeyEvent> events_;
};

// Another program on its own connection, its X errors recorded rather than fatal.
class OtherProgram {
public:
    OtherProgram() : lease_(*connection_.lease()) {}
    Display* d() const { return lease_.display(); }
    KeyCode code(KeySym keysym) const { return XKeysymToKeycode(d(), keysym); }

    // Holds the combination on the root window; false when someone holds it already.
    bool grab(KeyCode key, unsigned int modifiers) {
        lease_.failed_since_last_check();
        XGrabKey(d(), key, modifiers, DefaultRootWindow(d()), False, GrabModeAsync, GrabModeAsync);
        return !lease_.failed_since_last_check();
    }
    void ungrab_all() {
        XUngrabKey(d(), AnyKey, AnyModifier, DefaultRootWindow(d()));
        XSync(d(), False);
    }

    enum class LetGo { key_first, modifiers_first };
    // Holds the modifiers down, then presses the key, as a user would.
    void press_code(const std::vector<KeySym>& modifiers, KeyCode key, LetGo order = LetGo::key_first) {
        for (KeySym m : modifiers) XTestFakeKeyEvent(d(), code(m), True, CurrentTime);
        XTestFakeKeyEvent(d(), key, True, CurrentTime);
        if (order == LetGo::key_first) XTestFakeKeyEvent(d(), key, False, CurrentTime);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            XTestFakeKeyEvent(d(), code(*m), False, CurrentTime);
        if (order == LetGo::modifiers_first) XTestFakeKeyEvent(d(), key, False, CurrentTime);
        XSync(d(), False);
    }
    void press(const std::vector<KeySym>& modifiers, KeySym key, LetGo order = LetGo::key_first) {
        press_code(modifiers, code(key), order);
    }

    // Lights or darkens lock keys by their modifier bits.
    void set_locks(unsigned int affect, unsigned int on) {
        XkbLockModifiers(d(), XkbUseCoreKbd, affect, on);
        XSync(d(), False);
    }
    unsigned int num_lock() const { return XkbKeysymToModifiers(d(), XK_Num_Lock); }

private:
    x11::Connection connection_;
    x11::Connection::Lease lease_;
};

// A key that should do nothing: give any late event a moment to arrive.
void settle() { std::this_thread::sleep_for(300ms); }

const std::vector<KeyEvent> kCapturePressed{{"capture", true}, {"capture", false}};

// A registrar made on the UI thread like the app's, its key events heard, beside another program.
void with_registrar(const std::function<void(X11HotkeyRegistrar&, Heard&, OtherProgram&)>& body) {
    X11HotkeyRegistrar registrar;
    Heard heard;
    with_ui_loop([&] {
        OtherProgram other;
        registrar.set_handler(heard.handler());
        body(registrar, heard, other);
    });
}

struct PressCase {
    const char* name;
    Hotkey hotkey;
    std::vector<KeySym> held;  // what the user holds, as the other program presses it
    KeySym key;
};

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

class X11HotkeysPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(X11HotkeysPress, PressAndReleaseArriveWhateverLockKeysAreLit) {
    const PressCase& c = GetParam();
    with_registrar([&](X11HotkeyRegistrar& registrar, Heard& heard, OtherProgram& other) {
        ASSERT_TRUE(registrar.register_hotkey("capture", c.hotkey));
        const unsigned int num_lock = other.num_lock();
        ASSERT_NE(num_lock, 0u);
        // A late extra event would show up in the next round.
        for (unsigned int locks : {0u, num_lock, static_cast<unsigned int>(LockMask), num_lock | LockMask}) {
            other.set_locks(LockMask | num_lock, locks);
            other.press(c.held, c.key);
            EXPECT_EQ(heard.take_press(), kCapturePressed) << "lock bits " << locks;
        }
        other.set_locks(LockMask | num_lock, 0);
        // The release still counts when the modifiers were let go before the key.
        other.press(c.held, c.key, OtherProgram::LetGo::modifiers_first);
        EXPECT_EQ(heard.take_press(), kCapturePressed);
        // The same key with a different set of modifiers is someone else's.
        other.press({}, XK_F8);
        other.press(c.held.empty() ? std::vector<KeySym>{XK_Control_L} : std::vector<KeySym>{}, c.key);
        settle();
        EXPECT_TRUE(heard.events().empty());
    });
}

INSTANTIATE_TEST_SUITE_P(
    X11Hotkeys, X11HotkeysPress,
    ::testing::Values(PressCase{"bare_function_key", {0, "F9"}, {}, XK_F9},
                      PressCase{"ctrl_shift_letter", {kModifierCtrl | kModifierShift, "A"}, {XK_Control_L, XK_Shift_L}, XK_a},
                      PressCase{"alt_named_key", {kModifierAlt, "PageDown"}, {XK_Alt_L}, XK_Next},
                      PressCase{"super_digit", {kModifierSuper, "7"}, {XK_Super_L}, XK_7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(X11Hotkeys, ACombinationHeldElsewhereFailsAloneAndIsNotHalfHeld) {
    with_registrar([](X11HotkeyRegistrar& registrar, Heard& heard, OtherProgram& other) {
        // Only the CapsLock variant is taken, so our plain variant would go through first.
        ASSERT_TRUE(other.grab(other.code(XK_F10), ControlMask | LockMask));
        auto refused = registrar.register_hotkey("paste", {kModifierCtrl, "F10"});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "다른 프로그램이 이미 쓰고 있습니다");
        EXPECT_TRUE(registrar.register_hotkey("capture", {0, "F11"}));
        EXPECT_TRUE(other.grab(other.code(XK_F10), ControlMask)) << "the refused binding still holds its plain variant";

        other.press({}, XK_F11);
        EXPECT_EQ(heard.take_press(), kCapturePressed);

        for (const Hotkey& unknown : {Hotkey{0, "NoSuchKey"}, Hotkey{kModifierCtrl, ""}}) {
            auto answer = registrar.register_hotkey("capture", unknown);
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), "알 수 없는 키입니다: " + unknown.key);
        }
        other.ungrab_all();
    });
}

TEST(X11Hotkeys, UnregisterAllReleasesEveryKey) {
    with_registrar([](X11HotkeyRegistrar& registrar, Heard& heard, OtherProgram& other) {
        ASSERT_TRUE(registrar.register_hotkey("capture", {0, "F9"}));
        ASSERT_TRUE(registrar.register_hotkey("toggle_hide", {kModifierShift, "F9"}));
        registrar.unregister_all();

        other.press({}, XK_F9);
        other.press({XK_Shift_L}, XK_F9);
        settle();
        EXPECT_TRUE(heard.events().empty());
        EXPECT_TRUE(other.grab(other.code(XK_F9), 0));
        EXPECT_TRUE(other.grab(other.code(XK_F9), ShiftMask | LockMask));
        other.ungrab_all();

        // Registering again after a release works as the first time.
        ASSERT_TRUE(registrar.register_hotkey("capture", {0, "F11"}));
        other.press({}, XK_F11);
        EXPECT_EQ(heard.take_press(), kCapturePressed);
    });
}

// The keyboard's symbols for one keycode, to put back afterwards.
struct KeyRow {
    KeyCode code;
    std::vector<KeySym> syms;
};

KeyRow read_row(Display* d, KeyCode code) {
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(d, code, 1, &per);
    KeyRow row{code, std::vector<KeySym>(syms, syms + per)};
    XFree(syms);
    return row;
}

void write_row(Display* d, const KeyRow& row) {
    std::vector<KeySym> syms = row.syms;
    XChangeKeyboardMapping(d, row.code, static_cast<int>(syms.size()), syms.data(), 1);
    XSync(d, False);
}

// A keycode the keyboard has no symbol on, free to take a key for the test.
KeyCode spare_keycode(Display* d) {
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    for (int code = max; code >= min; --code) {
        auto row = read_row(d, static_cast<KeyCode>(code));
        if (std::ranges::all_of(row.syms, [](KeySym s) { return s == NoSymbol; })) return static_cast<KeyCode>(code);
    }
    return 0;
}

// Puts the rows it was given back as they were when it ends, whatever the test did between.
class KeyboardRestorer {
public:
    KeyboardRestorer(Display* d, std::vector<KeyRow> rows) : d_(d), rows_(std::move(rows)) {}
    ~KeyboardRestorer() {
        for (const KeyRow& row : rows_) write_row(d_, row);
    }

private:
    Display* d_;
    std::vector<KeyRow> rows_;
};

TEST(X11Hotkeys, FollowsTheKeyToItsNewKeycodeAfterAMappingChange) {
    with_registrar([](X11HotkeyRegistrar& registrar, Heard& heard, OtherProgram& other) {
        ASSERT_TRUE(registrar.register_hotkey("capture", {0, "F12"}));
        const KeyRow before = read_row(other.d(), other.code(XK_F12));
        const KeyCode spare = spare_keycode(other.d());
        ASSERT_NE(spare, 0) << "no free keycode on this keyboard";
        const std::vector<KeySym> no_symbols(before.syms.size(), NoSymbol);
        std::optional<KeyboardRestorer> restorer{std::in_place, other.d(),
                                                 std::vector<KeyRow>{before, read_row(other.d(), spare)}};

        // F12 moves to the spare keycode and leaves its old one empty.
        write_row(other.d(), {spare, before.syms});
        write_row(other.d(), {before.code, no_symbols});
        // The re-grab follows the mapping event, which comes in its own time.
        std::vector<KeyEvent> heard_after;
        wait_until([&] {
            other.press_code({}, spare);
            heard_after = heard.take_press(200ms);
            return !heard_after.empty();
        });
        EXPECT_EQ(heard_after, kCapturePressed);
        EXPECT_TRUE(other.grab(before.code, 0)) << "the old keycode is held no more";
        other.ungrab_all();

        // On no key at all, F12 cannot be held, and says so.
        write_row(other.d(), {spare, no_symbols});
        EXPECT_TRUE(wait_until([&] {
            auto answer = registrar.register_hotkey("paste", {0, "F12"});
            return !answer && answer.error() == "이 키보드에 없는 키입니다: F12";
        }));

        restorer.reset();
        // Back on its first keycode, the binding that had lost its key is caught there again.
        EXPECT_TRUE(wait_until([&] {
            other.press_code({}, before.code);
            return heard.take_press(200ms) == kCapturePressed;
        }));
    });
}

}  // namespace
}  // namespace veltrox
