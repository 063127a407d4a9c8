/*
 * Sends real cursor and wheel input and checks that it arrives, using a TestWindow whose observer
 * records the wheel messages.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "test_window.h"
#include "windows/win32_input.h"

namespace veltrox {
namespace {

TEST(Win32Input, TheCursorGoesWhereItIsSentAndTheWheelReachesTheWindowUnderIt) {
    TestWindow window({200, 200, 400, 400}, test_pattern(200, 200, 9));
    std::vector<int> deltas;
    window.observer = [&](UINT message, WPARAM w, LPARAM) {
        if (message == WM_MOUSEWHEEL) deltas.push_back(GET_WHEEL_DELTA_WPARAM(w));
    };
    SetForegroundWindow(window.handle());
    SetFocus(window.handle());
    Win32Input input;
    // The point lies inside the window, which spans 200 to 400 both ways.
    ASSERT_TRUE(input.set_cursor_position({300, 310}));
    EXPECT_EQ(input.cursor_position(), (Point{300, 310}));
    ASSERT_TRUE(input.wheel(2));
    ASSERT_TRUE(input.wheel(-1));
    EXPECT_TRUE(pump_until([&] { return deltas.size() >= 2; }));
    // One notch is 120 units, so 2 gives 240 and -1 gives -120, in the order sent.
    EXPECT_EQ(deltas, (std::vector<int>{240, -120}));
}

}  // namespace
}  // namespace veltrox
