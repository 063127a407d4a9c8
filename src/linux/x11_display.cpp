/*
 * Lends out a private X connection and describes the monitors on the root window. A lease carries
 * the connection's lock and marks its display as the one whose errors this thread collects; the
 * process-wide handler records those and passes the others on. Because that mark is a single slot
 * per thread, a thread must hold one lease at a time and end it on the thread that took it. The
 * monitor functions keep no state and work on any display.
 */
#include "linux/x11_display.h"

#include <atomic>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#undef Status

namespace veltrox::x11 {
namespace {

// The display whose errors this thread is collecting, and the first error code seen.
thread_local Display* trapping = nullptr;
thread_local int trapped_error = 0;

std::atomic<XErrorHandler> chained{nullptr};

// Returning normally is what keeps the process alive, since Xlib's default handler exits.
int on_x_error(Display* display, XErrorEvent* event) {
    if (display == trapping) {
        // Later errors are often consequences of the first, so the first code is kept.
        if (trapped_error == 0) trapped_error = event->error_code;
        return 0;
    }
    XErrorHandler next = chained.load();
    return next ? next(display, event) : 0;
}

// Re-installed on every lease because a toolkit may swap the process-wide handler
// in and out around its own error traps.
void install_error_handler() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    XErrorHandler previous = XSetErrorHandler(on_x_error);
    // When our handler is already in place it must not become its own successor, or a foreign
    // error would recurse forever.
    if (previous != on_x_error) chained.store(previous);
}

}  // namespace

Connection::Connection() {
    install_error_handler();
}

Connection::~Connection() {
    // Waits for a lease still held on another thread before closing.
    std::lock_guard lock(mutex_);
    if (display_) XCloseDisplay(display_);
}

Result<Connection::Lease> Connection::lease() {
    std::unique_lock lock(mutex_);
    if (!display_) {
        // A failed open leaves display_ null, so the next lease tries again.
        display_ = XOpenDisplay(nullptr);
        if (!display_) return fail("X 디스플레이를 열 수 없습니다");
    }
    install_error_handler();
    return Lease(std::move(lock), display_);
}

Connection::Lease::Lease(std::unique_lock<std::mutex> lock, Display* display)
    : lock_(std::move(lock)), display_(display) {
    trapping = display_;
    trapped_error = 0;
}

Connection::Lease::Lease(Lease&& other) noexcept : lock_(std::move(other.lock_)), display_(other.display_) {
    // Disarms the moved-from lease; its destructor would otherwise stop the error collection that
    // the new one relies on.
    other.display_ = nullptr;
}

Connection::Lease::~Lease() {
    if (!display_) return;
    // Errors of requests still in flight must reach our handler, not the next owner's.
    XSync(display_, False);
    // lock_ is released after this body, so the next holder starts only once the trap is cleared.
    trapping = nullptr;
    trapped_error = 0;
}

bool Connection::Lease::failed_since_last_check() {
    XSync(display_, False);
    bool failed = trapped_error != 0;
    trapped_error = 0;
    return failed;
}

std::vector<RootMonitor> root_monitors(Display* display) {
    std::vector<RootMonitor> monitors;
    Window root = DefaultRootWindow(display);
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Monitor queries came with RandR 1.5: 1.4 falls through to the whole root, 1.5 and 2.0 pass.
    if (XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; info && i < count; ++i) {
            // Also keeps a negative size from turning huge in the unsigned casts below.
            if (info[i].width <= 0 || info[i].height <= 0) continue;
            monitors.push_back(
                {{info[i].x, info[i].y, static_cast<uint32_t>(info[i].width), static_cast<uint32_t>(info[i].height)},
                 info[i].primary != 0});
        }
        if (info) XRRFreeMonitors(info);
    }
    if (monitors.empty()) {
        if (auto size = root_size(display)) monitors.push_back({{0, 0, size->w, size->h}, true});
    }
    return monitors;
}

// Tries the primary flag, then the root's corner, then the first entry; an empty list gives 0,0.
Point primary_origin(const std::vector<RootMonitor>& monitors) {
    for (const auto& m : monitors)
        if (m.primary) return {m.rect.x, m.rect.y};
    // Without a primary, the monitor at the root's corner is what users treat as the main one.
    for (const auto& m : monitors)
        if (m.rect.x == 0 && m.rect.y == 0) return {0, 0};
    if (!monitors.empty()) return {monitors.front().rect.x, monitors.front().rect.y};
    return {0, 0};
}

Result<Size> root_size(Display* display) {
    Window root_return;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root_return, &x, &y, &width, &height, &border, &depth))
        return fail("루트 창의 크기를 읽을 수 없습니다");
    return Size{width, height};
}

}  // namespace veltrox::x11
