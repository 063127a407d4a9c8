/*
 * Exercises the window system on real windows: styles, placement on each monitor, opacity,
 * click-through, dragging, parking, focus, capture exclusion and closing. The tests create windows
 * through Win32WindowSystem, act on them through its methods or through injected mouse input, and
 * read the result back from Windows itself. The windows belong to the test's own thread, so input
 * and activation arrive only while the test pumps messages, and conditions that settle later are
 * awaited with pump_until. Made destroys each window before its system goes, and ButtonLog has to
 * be declared after Made so that it is undone while the window still exists.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <shellscalingapi.h>

#include <cmath>
#include <vector>

#include "core/window_presets.h"
#include "test_window.h"
#include "windows/gdi_grab.h"
#include "windows/win32_window_system.h"

namespace veltrox {
namespace {

LONG_PTR ex_style(HWND window) { return GetWindowLongPtrW(window, GWL_EXSTYLE); }

RECT window_rect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Mouse input as the user's, anywhere on the virtual screen.
void send_mouse(POINT at, DWORD buttons = 0) {
    // The virtual screen's origin is negative when a monitor lies left of or above the primary
    // one, so it is subtracted before scaling.
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute input runs from 0 to 65535 across the whole virtual desktop. On one 1920 pixels
    // wide that starts at 0, x = 340 is sent as 340 * 65535 / 1919, or 11611.
    input.mi.dx = MulDiv(at.x - vx, 65535, vw - 1);
    input.mi.dy = MulDiv(at.y - vy, 65535, vh - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | buttons;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    // Scaling there and back can land a pixel off, so one pixel of difference counts as arrived.
    pump_until([&] {
        POINT now{};
        GetCursorPos(&now);
        return std::abs(now.x - at.x) <= 1 && std::abs(now.y - at.y) <= 1;
    });
    // Delivers what the input queued, so that the windows have handled this step before the next
    // one is sent.
    pump_messages();
}

// The position actually reached, which may differ by a pixel from the one asked of send_mouse.
POINT cursor() {
    POINT at{};
    GetCursorPos(&at);
    return at;
}

// The mouse buttons a window of the system receives, seen by wrapping its procedure.
class ButtonLog {
public:
    // The property is set before the procedure is swapped, because the new procedure finds its log
    // through it from the first message on.
    explicit ButtonLog(HWND window) : window_(window) {
        SetPropW(window, kProp, this);
        original_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonLog::procedure)));
    }
    // Undone in reverse: the original procedure returns first, since a message arriving without
    // the property would find no log. A window already destroyed has nothing left to restore.
    ~ButtonLog() {
        if (!IsWindow(window_)) return;
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        RemovePropW(window_, kProp);
    }
    // Presses and releases in order of arrival. A second press that Windows reports as a
    // double-click is another message and is not counted, so the tests keep their clicks apart.
    std::vector<UINT> buttons;

private:
    static constexpr const wchar_t* kProp = L"veltrox.test.buttons";
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        auto* self = static_cast<ButtonLog*>(GetPropW(window, kProp));
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) self->buttons.push_back(message);
        // The message goes on to the window's own procedure, so the window behaves as it would
        // unobserved. CallWindowProcW is required because the value SetWindowLongPtrW returned may
        // be a handle and not a plain function address.
        return CallWindowProcW(self->original_, window, message, w, l);
    }
    HWND window_;
    WNDPROC original_ = nullptr;
};

// Destroys its window at the end of the scope, also when an assertion returns early. It refers to
// the system, so it must be declared after it; the IsWindow check covers windows already closed.
struct Made {
    Win32WindowSystem& system;
    HWND window;
    ~Made() {
        if (IsWindow(window)) system.destroy(window);
        pump_messages();
    }
};

TEST(Win32WindowSystem, EachKindOfWindowHasItsStyleAndStartsHidden) {
    Win32WindowSystem system;
    struct Case {
        const char* label;
        WindowAttributes attributes;
        bool tool;  // topmost, frameless, off the taskbar
        bool shadow;
    };
    const Case cases[] = {
        {"overlay-0", overlay_window_attributes(), true, false},
        {"pin-1", pin_window_attributes(), true, true},
        {"scroll-ctl", scroll_control_window_attributes({200, 80}), true, true},
        {"main", main_window_attributes(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto window = system.make_window(c.label, c.attributes);
        ASSERT_TRUE(window) << window.error();
        // Scoped to the loop body, so each window is gone before the next kind is made.
        Made made{system, *window};
        EXPECT_FALSE(IsWindowVisible(*window));
        EXPECT_EQ(system.label_of(*window), c.label);
        const LONG_PTR ex = ex_style(*window);
        const LONG_PTR style = GetWindowLongPtrW(*window, GWL_STYLE);
        EXPECT_EQ((ex & WS_EX_TOPMOST) != 0, c.tool);
        EXPECT_EQ((ex & WS_EX_TOOLWINDOW) != 0, c.tool);
        EXPECT_EQ((ex & WS_EX_APPWINDOW) != 0, !c.tool);
        // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
        // mere border must not pass for a title bar.
        EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, !c.tool);
        EXPECT_EQ((ex & WS_EX_LAYERED) != 0, false) << "layered only while it fades";
        // The shadow is a style of the window class and not of the window, so kinds that differ in
        // it cannot share a class.
        EXPECT_EQ((GetClassLongPtrW(*window, GCL_STYLE) & CS_DROPSHADOW) != 0, c.shadow);
        EXPECT_EQ(system.size(*window), c.attributes.size);
    }
}

TEST(Win32WindowSystem, PlacementIsInPhysicalPixelsOnEveryMonitor) {
    Win32WindowSystem system;
    auto monitors = system.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    auto pin = system.make_window("pin-1", pin_window_attributes());
    ASSERT_TRUE(pin);
    Made made{system, *pin};
    system.show(*pin, false);
    for (const auto& m : *monitors) {
        SCOPED_TRACE(m.name);
        // Uneven offsets and sizes make any scaling or rounding visible. A 1920 by 1080 monitor at
        // the origin gives position (17, 23) and size 641 by 273.
        const Point at{m.rect.x + 17, m.rect.y + 23};
        const Size size{m.rect.w / 3 + 1, m.rect.h / 4 + 3};
        system.move(*pin, at);
        // The size is set once the window is on the new monitor, whose scale may differ from the
        // last one's, and must still come back unchanged in pixels.
        system.resize(*pin, size);
        EXPECT_EQ(system.position(*pin), at);
        EXPECT_EQ(system.size(*pin), size);
        const RECT rect = window_rect(*pin);
        EXPECT_EQ(rect.left, at.x);
        EXPECT_EQ(rect.top, at.y);
        EXPECT_EQ(rect.right - rect.left, static_cast<LONG>(size.w));
        // The window lies well inside the monitor, so it has to belong to the same one as a point
        // near that monitor's corner.
        EXPECT_EQ(MonitorFromWindow(*pin, MONITOR_DEFAULTTONULL),
                  MonitorFromPoint({m.rect.x + 1, m.rect.y + 1}, MONITOR_DEFAULTTONULL));
        EXPECT_DOUBLE_EQ(system.scale(*pin), m.scale);
    }
}

TEST(Win32WindowSystem, MonitorsAreTheDisplaysTheGrabSeesAndCoverTheVirtualScreen) {
    Win32WindowSystem system;
    auto monitors = system.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    auto grabbed = GdiScreenGrab().monitors();
    ASSERT_TRUE(grabbed);
    ASSERT_EQ(monitors->size(), grabbed->size());
    ASSERT_EQ(static_cast<int>(monitors->size()), GetSystemMetrics(SM_CMONITORS));
    // Starting from zero is sound because the primary monitor has its top left corner at (0, 0),
    // so the virtual screen always includes that point.
    long left = 0, top = 0, right = 0, bottom = 0;
    for (size_t i = 0; i < monitors->size(); ++i) {
        const Monitor& m = (*monitors)[i];
        // Compared index by index, so both lists must also agree on their order.
        EXPECT_EQ(m.rect, (Rect{(*grabbed)[i].x, (*grabbed)[i].y, (*grabbed)[i].width, (*grabbed)[i].height}));
        EXPECT_FALSE(m.name.empty());
        UINT dpi_x = 0, dpi_y = 0;
        HMONITOR handle = MonitorFromPoint({m.rect.x, m.rect.y}, MONITOR_DEFAULTTONULL);
        ASSERT_TRUE(handle);
        ASSERT_HRESULT_SUCCEEDED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y));
        // 96 DPI is a scale of 1, so a monitor at 144 DPI must report 1.5.
        EXPECT_DOUBLE_EQ(m.scale, dpi_x / 96.0);
        left = std::min<long>(left, m.rect.x);
        top = std::min<long>(top, m.rect.y);
        right = std::max<long>(right, m.rect.x + static_cast<long>(m.rect.w));
        bottom = std::max<long>(bottom, m.rect.y + static_cast<long>(m.rect.h));
    }
    EXPECT_EQ(left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(top, GetSystemMetrics(SM_YVIRTUALSCREEN));
    EXPECT_EQ(right - left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(bottom - top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TEST(Win32WindowSystem, AWindowIsLayeredOnlyWhileItFadesOrLetsClicksThrough) {
    Win32WindowSystem system;
    auto pin = system.make_window("pin-1", pin_window_attributes());
    ASSERT_TRUE(pin);
    Made made{system, *pin};
    struct Step {
        double opacity;
        bool click_through;
        bool layered;
        BYTE alpha;
    };
    // One window goes through the steps in order, so leaving the layered state and entering it
    // again are both covered. Alpha is the opacity times 255, rounded: 0.5 gives 127.5 and so 128,
    // 0.25 gives 63.75 and so 64. NaN and 7.0 count as opaque. Full opacity is layered only for
    // click-through, with alpha 255.
    const Step steps[] = {
        {0.5, false, true, 128}, {0.0, false, true, 0},   {1.0, false, false, 0},
        {1.0, true, true, 255},  {0.25, true, true, 64}, {NAN, false, false, 0}, {7.0, false, false, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.opacity << (s.click_through ? " click-through" : ""));
        system.set_opacity(*pin, s.opacity);
        system.set_click_through(*pin, s.click_through);
        EXPECT_EQ((ex_style(*pin) & WS_EX_LAYERED) != 0, s.layered);
        EXPECT_EQ((ex_style(*pin) & WS_EX_TRANSPARENT) != 0, s.click_through);
        // A window that is not layered has no attributes to read, so the alpha in those rows is
        // only a filler.
        if (!s.layered) continue;
        BYTE alpha = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(*pin, nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, s.alpha);
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
    }
}

TEST(Win32WindowSystem, ClickThroughLetsAClickReachTheWindowBelow) {
    Win32WindowSystem system;
    // Covers x 400 to 700 and y 300 to 500. The pin placed over it covers 420 to 620 and 320 to
    // 440, so all three click points lie inside both windows.
    TestWindow below({400, 300, 700, 500}, test_pattern(300, 200, 4));
    std::vector<UINT> below_buttons;
    below.observer = [&](UINT message, WPARAM, LPARAM) {
        if (message == WM_LBUTTONDOWN) below_buttons.push_back(message);
    };
    auto pin = system.make_window("pin-1", pin_window_attributes());
    ASSERT_TRUE(pin);
    Made made{system, *pin};
    system.move(*pin, {420, 320});
    system.resize(*pin, {200, 120});
    system.show(*pin, false);
    ButtonLog pin_buttons(*pin);

    // Moves first, then presses and releases on the spot, so each click gives its receiver exactly
    // one press and one release.
    auto click = [](POINT at) {
        send_mouse(at);
        send_mouse(at, MOUSEEVENTF_LEFTDOWN);
        send_mouse(at, MOUSEEVENTF_LEFTUP);
    };
    click({500, 380});
    EXPECT_TRUE(pump_until([&] { return pin_buttons.buttons.size() >= 2; }));
    EXPECT_TRUE(below_buttons.empty());

    system.set_click_through(*pin, true);
    // Every click lands at a new point, well away from the last, so that two of them do not merge
    // into a double-click.
    click({560, 420});
    EXPECT_TRUE(pump_until([&] { return !below_buttons.empty(); }));
    // Still the two messages of the first click: the pin saw nothing of the second.
    EXPECT_EQ(pin_buttons.buttons.size(), 2u);

    system.set_click_through(*pin, false);
    click({470, 350});
    // Two clicks of two messages each, while the window below keeps its single press.
    EXPECT_TRUE(pump_until([&] { return pin_buttons.buttons.size() >= 4; }));
    EXPECT_EQ(below_buttons.size(), 1u);
}

TEST(Win32WindowSystem, ADragMovesThePinAndAClickThatStaysPutReachesItWithoutMovingIt) {
    Win32WindowSystem system;
    auto pin = system.make_window("pin-1", pin_window_attributes());
    ASSERT_TRUE(pin);
    Made made{system, *pin};
    system.move(*pin, {300, 200});
    system.resize(*pin, {240, 160});
    system.show(*pin, false);
    ButtonLog buttons(*pin);

    send_mouse({340, 240});
    send_mouse({340, 240}, MOUSEEVENTF_LEFTDOWN);
    // Read back because the injected position can be a pixel off; the expected move is computed
    // from where the cursor really was.
    const POINT pressed = cursor();
    // One pixel is less than the system's usual drag distance, so this must not start a drag yet.
    send_mouse({341, 240});
    EXPECT_EQ(system.position(*pin), (Point{300, 200})) << "within the drag distance it stays";
    send_mouse({360, 250});
    send_mouse({420, 290});
    send_mouse({420, 290}, MOUSEEVENTF_LEFTUP);
    const POINT released = cursor();
    // The pin moves by the whole way from press to release, including the part within the drag
    // distance: from (340, 240) to (420, 290) is 80 and 50, so it ends at (380, 250).
    const Point expected{300 + released.x - pressed.x, 200 + released.y - pressed.y};
    EXPECT_TRUE(pump_until([&] { return system.position(*pin) == expected; }));
    EXPECT_EQ(system.position(*pin), expected);
    EXPECT_EQ(buttons.buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP})) << "the page sees the press";

    // Far from the first press, so it is no double-click.
    const POINT still{expected.x + 200, expected.y + 120};
    // With the pin at (380, 250) this is (580, 370), still inside its 240 by 160 pixels.
    send_mouse(still);
    send_mouse(still, MOUSEEVENTF_LEFTDOWN);
    // A pixel of jitter between press and release has to stay a click and leave the pin where it
    // is.
    send_mouse({still.x + 1, still.y + 1});
    send_mouse({still.x + 1, still.y + 1}, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(pump_until([&] { return buttons.buttons.size() == 4; }));
    EXPECT_EQ(system.position(*pin), expected);
}

TEST(Win32WindowSystem, AParkedOverlayStaysShownOutsideEveryMonitorAndGivesTheKeyboardBack) {
    Win32WindowSystem system;
    auto monitors = system.monitors();
    ASSERT_TRUE(monitors);
    const Rect first = monitors->front().rect;
    auto overlay = system.make_window("overlay-0", overlay_window_attributes());
    ASSERT_TRUE(overlay);
    Made made{system, *overlay};
    // Another window that holds the keyboard first, so the test can tell whether parking takes it
    // and, later, whether it is given back.
    TestWindow before({50, 50, 250, 250}, {}, WS_POPUP | WS_VISIBLE, 0);
    SetForegroundWindow(before.handle());
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == before.handle(); }));

    const Size size{first.w, first.h};
    system.resize(*overlay, size);
    system.park(*overlay, size);
    // Two rectangles are apart when one ends at or before the start of the other. Right and bottom
    // edges are exclusive, so touching counts as outside: a window starting at x = 1920 is off a
    // monitor that spans 0 to 1920.
    auto outside_every_monitor = [&] {
        const RECT r = window_rect(*overlay);
        for (const auto& m : *monitors) {
            const bool apart = r.right <= m.rect.x || r.left >= m.rect.x + static_cast<LONG>(m.rect.w) ||
                               r.bottom <= m.rect.y || r.top >= m.rect.y + static_cast<LONG>(m.rect.h);
            if (!apart) return false;
        }
        return true;
    };
    // Parked means off every monitor yet still visible to Windows, which is not the same as
    // hidden.
    EXPECT_TRUE(IsWindowVisible(*overlay));
    EXPECT_TRUE(outside_every_monitor());
    EXPECT_EQ(GetForegroundWindow(), before.handle()) << "parking takes no keyboard";

    system.unpark(*overlay, {first.x, first.y});
    EXPECT_EQ(system.position(*overlay), (Point{first.x, first.y}));
    EXPECT_EQ(system.size(*overlay), size);
    EXPECT_TRUE(ex_style(*overlay) & WS_EX_TOPMOST);
    ASSERT_TRUE(system.focus(*overlay));
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == *overlay; }));

    // This time the overlay holds the keyboard when it is parked, so the foreground has to return
    // to the window that had it before.
    system.park(*overlay, size);
    EXPECT_TRUE(outside_every_monitor());
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == before.handle(); }));
}

TEST(Win32WindowSystem, FocusNeedsAShownWindow) {
    Win32WindowSystem system;
    auto pin = system.make_window("pin-1", pin_window_attributes());
    ASSERT_TRUE(pin);
    Made made{system, *pin};
    // A new window starts hidden, so this request comes before any show and has to be refused with
    // a message.
    auto refused = system.focus(*pin);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "보이지 않는 창에는 포커스를 줄 수 없습니다");
    system.move(*pin, {600, 400});
    // The second argument asks for the keyboard as well; where the other tests pass false, the
    // window is shown without it.
    system.show(*pin, true);
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == *pin; }));
    system.hide(*pin);
    EXPECT_FALSE(system.is_shown(*pin));
}

TEST(Win32WindowSystem, TheScrollControlIsKeptOutOfGrabsWhereTheSystemAllowsAndWorksWhereItDoesNot) {
    Win32WindowSystem system;
    auto control = system.make_window("scroll-ctl", scroll_control_window_attributes({220, 90}));
    auto pin = system.make_window("pin-1", pin_window_attributes());
    ASSERT_TRUE(control && pin);
    Made made_control{system, *control};
    Made made_pin{system, *pin};
    // Starts as a value that is no display affinity, so a result that was never filled in cannot
    // pass for a real one.
    DWORD affinity = 99;
    ASSERT_TRUE(GetWindowDisplayAffinity(*control, &affinity));
    // Wine refuses the affinity (error 8): the scroll capture then keeps the window's rows out itself.
    EXPECT_EQ(system.excluded_from_capture(*control), affinity == WDA_EXCLUDEFROMCAPTURE);
    EXPECT_FALSE(system.excluded_from_capture(*pin));
    system.move(*control, {200, 600});
    system.show(*control, false);
    EXPECT_TRUE(system.is_shown(*control));
    EXPECT_EQ(system.position(*control), (Point{200, 600}));
    // Checked after the show, since that is the moment a window would normally become the
    // foreground one.
    EXPECT_NE(GetForegroundWindow(), *control) << "the control never takes the keyboard when shown";
}

TEST(Win32WindowSystem, ClosingKeepsTheSettingsWindowAndRemovesOthersWithTheirViewsTold) {
    // Declared before the system because its callbacks write to these lists and may still be
    // called while it is being destroyed.
    std::vector<HWND> destroyed;
    std::vector<Size> resized;
    Win32WindowSystem system({[&](HWND, Size client) { resized.push_back(client); }, nullptr, nullptr,
                              [&](HWND window) { destroyed.push_back(window); }});
    auto main = system.make_window("main", main_window_attributes());
    auto pin = system.make_window("pin-1", pin_window_attributes());
    ASSERT_TRUE(main && pin);
    // Only the main window needs this; the pin is destroyed by the test itself.
    Made made_main{system, *main};
    system.show(*main, false);
    // SendMessageW runs the window's procedure before it returns on the same thread, so the checks
    // need no pumping. For this window, closing only hides it.
    SendMessageW(*main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(*main));
    EXPECT_FALSE(IsWindowVisible(*main));

    // Drops the sizes reported while the windows were made and shown, leaving only the resize
    // below.
    resized.clear();
    system.resize(*pin, {321, 123});
    EXPECT_EQ(resized, (std::vector<Size>{{321, 123}})) << "a frameless window's client is the whole window";
    SendMessageW(*pin, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(*pin));
    // Only the pin is reported, exactly once; the main window was hidden and so never counted as
    // destroyed.
    EXPECT_EQ(destroyed, (std::vector<HWND>{*pin}));
    // The system has to forget the label together with the window, so a destroyed handle finds
    // none.
    EXPECT_FALSE(system.label_of(*pin));
}

}  // namespace
}  // namespace veltrox
