/*
 * Reads and moves the cursor and turns the wheel through user32 calls, passing the name of a
 * failed call on for the error text.
 */
#include "windows/win32_input.h"

#include <windows.h>

#include "windows/win32_error_text.h"

namespace veltrox {

Result<Point> Win32Input::cursor_position() {
    POINT at{};
    if (!GetCursorPos(&at)) return fail(win32_error_text("GetCursorPos"));
    return Point{at.x, at.y};
}

Status Win32Input::set_cursor_position(Point at) {
    if (!SetCursorPos(at.x, at.y)) return fail(win32_error_text("SetCursorPos"));
    return {};
}

Status Win32Input::wheel(int notches) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    // WHEEL_DELTA is 120: 2 notches give 240, and -1 gives -120, whose bits survive the cast.
    input.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
    if (SendInput(1, &input, sizeof input) != 1) return fail(win32_error_text("SendInput"));
    return {};
}

}  // namespace veltrox
