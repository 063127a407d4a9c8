/*
 * Reads and moves the pointer and turns the wheel, with each call taking its own lease on the
 * connection. Positions count from the primary monitor's corner while X counts from the root
 * window's, so reading subtracts that origin and moving adds it. Move and wheel requests bring no
 * reply, so success is reported only after failed_since_last_check.
 */
#include "linux/x11_input.h"

#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef Status

namespace veltrox {
namespace {
constexpr int kMaxNotches = 10000;
}

Result<Point> X11Input::cursor_position() {
    auto lease = connection_.lease();
    if (!lease) return fail(lease.error());
    Display* d = lease->display();
    Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask))
        return fail("포인터가 이 화면에 없습니다");
    Point origin = x11::primary_origin(x11::root_monitors(d));
    return Point{root_x - origin.x, root_y - origin.y};
}

Status X11Input::set_cursor_position(Point at) {
    auto lease = connection_.lease();
    if (!lease) return fail(lease.error());
    Display* d = lease->display();
    Point origin = x11::primary_origin(x11::root_monitors(d));
    // With no source window the move is absolute on the root: a primary monitor at (1920, 0) turns
    // (10, 20) into (1930, 20).
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, at.x + origin.x, at.y + origin.y);
    if (lease->failed_since_last_check()) return fail("포인터를 옮길 수 없습니다");
    return {};
}

Status X11Input::wheel(int notches) {
    // A runaway count would flood the server for minutes.
    if (notches > kMaxNotches || notches < -kMaxNotches)
        return fail("휠 칸 수가 너무 큽니다: " + std::to_string(notches));
    auto lease = connection_.lease();
    if (!lease) return fail(lease.error());
    Display* d = lease->display();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor))
        return fail("X 서버가 XTest 확장을 지원하지 않습니다");
    // X maps the wheel to buttons: 4 scrolls up, 5 down.
    const unsigned int button = notches > 0 ? 4 : 5;
    // A notch is one press and release, so 3 sends six events on button 4 and 0 sends none.
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    if (lease->failed_since_last_check()) return fail("휠 입력을 보낼 수 없습니다");
    return {};
}

}  // namespace veltrox
