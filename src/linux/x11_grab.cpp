/*
 * Captures screen rectangles and lists monitors, both in coordinates relative to the primary
 * monitor. Each call takes a fresh lease and reads the layout anew, so changes between calls are
 * picked up. While the reader works, lease_ points at that lease so its error check can reach it.
 */
#include "linux/x11_grab.h"

#include <string>

#include <X11/Xlib.h>
#undef Status

namespace veltrox {

X11ScreenGrab::X11ScreenGrab() : reader_([this] { return lease_ && lease_->failed_since_last_check(); }) {}

X11ScreenGrab::~X11ScreenGrab() {
    // The segment belongs to the connection, so it goes while the connection is held.
    auto lease = connection_.lease();
    // Without a connection the check simply reports no error, and release still runs.
    lease_ = lease ? &*lease : nullptr;
    reader_.release();
    lease_ = nullptr;
}

Result<std::vector<GrabMonitor>> X11ScreenGrab::monitors() {
    auto lease = connection_.lease();
    if (!lease) return fail(lease.error());
    auto root = x11::root_monitors(lease->display());
    if (root.empty()) return fail("모니터가 없습니다");
    Point origin = x11::primary_origin(root);
    std::vector<GrabMonitor> result;
    // With the primary at root x 1920, the monitor at root x 0 is listed at -1920.
    for (const auto& m : root) result.push_back({m.rect.x - origin.x, m.rect.y - origin.y, m.rect.w, m.rect.h, 1.0f});
    return result;
}

Result<Bytes> X11ScreenGrab::grab(const Rect& global) {
    if (global.w == 0 || global.h == 0) return fail("빈 영역은 캡처할 수 없습니다");
    auto lease = connection_.lease();
    if (!lease) return fail(lease.error());
    Display* display = lease->display();

    auto size = x11::root_size(display);
    if (!size) return fail(size.error());
    Point origin = x11::primary_origin(x11::root_monitors(display));
    // 64-bit so that huge or far-off rectangles cannot wrap around into the screen.
    const int64_t x = int64_t{global.x} + origin.x, y = int64_t{global.y} + origin.y;
    // On a root 1920 wide, x 1900 with width 20 ends at 1920 and passes; width 21 is refused.
    if (x < 0 || y < 0 || x + global.w > size->w || y + global.h > size->h)
        return fail("캡처 영역이 화면을 벗어납니다: " + std::to_string(global.x) + "," + std::to_string(global.y) +
                    " " + std::to_string(global.w) + "x" + std::to_string(global.h));

    lease_ = &*lease;
    auto raw = reader_.read(display, DefaultRootWindow(display), static_cast<int>(x), static_cast<int>(y), global.w,
                            global.h);
    // The lease is local to this call, so the pointer must not outlive it.
    lease_ = nullptr;
    return raw;
}

}  // namespace veltrox
