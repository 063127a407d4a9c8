/*
 * Freezes the screen by covering each requested monitor with a window that shows a copy of it, and
 * returns the copied pixels. freeze makes the copies, windows, grabs and images in that order,
 * then arms a deadline; lift and lift_all undo this. X events on the copies reach the input
 * handler through a GDK filter. Public calls run through ui_, sometimes nested, as when freeze
 * calls lift_all. Rectangles and reported points are relative to the primary monitor, so origin_
 * is added on the way to X and subtracted on the way back.
 */
#include "linux/x11_curtain.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

#include "linux/grab_retry.h"
#include "linux/x11_display.h"

namespace veltrox {

namespace {

Display* gdk_xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// Errors of the requests since the last call, with the trap left armed for the next ones.
bool trapped_error() {
    // Pop and push keep the trap depth unchanged, so a trap must already be pushed when this is
    // called.
    GdkDisplay* display = gdk_display_get_default();
    const bool failed = gdk_x11_display_error_trap_pop(display) != 0;
    gdk_x11_display_error_trap_push(display);
    return failed;
}

}  // namespace

GdkFilterReturn X11Curtain::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    return static_cast<X11Curtain*>(self)->handle(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// The copies are raw X windows without a GdkWindow, so the filter is installed for no window in
// particular and picks out their events itself. The reader's error check pops a trap, so calls
// into reader_ are made with one pushed.
X11Curtain::X11Curtain() : reader_([] { return trapped_error(); }) { gdk_window_add_filter(nullptr, filter, this); }

X11Curtain::~X11Curtain() {
    ui_.call([this] {
        gdk_window_remove_filter(nullptr, filter, this);
        if (watchdog_) g_source_remove(watchdog_);
        lift_all();
        GdkDisplay* display = gdk_display_get_default();
        gdk_x11_display_error_trap_push(display);
        reader_.release();
        gdk_x11_display_error_trap_pop_ignored(display);
    });
}

void X11Curtain::set_input_handler(std::function<void(const CurtainInput&)> handler) {
    ui_.call([&] { handler_ = std::move(handler); });
}

Result<std::vector<Bytes>> X11Curtain::freeze(const std::vector<Rect>& monitors) {
    return ui_.call([&]() -> Result<std::vector<Bytes>> {
        // A second freeze starts from a bare screen; otherwise the old copies would be
        // photographed and then mixed with the new ones.
        lift_all();
        Display* d = gdk_xdisplay();
        GdkDisplay* display = gdk_display_get_default();
        const Window root = DefaultRootWindow(d);
        const int depth = DefaultDepth(d, DefaultScreen(d));
        // Kept for handle, which must translate clicks with the same origin the windows were
        // placed with.
        origin_ = x11::primary_origin(x11::root_monitors(d));

        gdk_x11_display_error_trap_push(display);
        // Every copy first, all in one go, so the monitors are frozen at the same instant.
        XGCValues values{};
        // By default, drawing from the root leaves out the areas its child windows cover; this
        // mode copies the application windows too.
        values.subwindow_mode = IncludeInferiors;
        GC gc = XCreateGC(d, root, GCSubwindowMode, &values);
        for (const Rect& m : monitors) {
            Copy copy{m};
            copy.pixmap = XCreatePixmap(d, root, m.w, m.h, static_cast<unsigned>(depth));
            // With the primary at root x 1920, a monitor to its left has m.x = -1920 and is copied
            // from root x 0.
            XCopyArea(d, root, copy.pixmap, gc, m.x + origin_.x, m.y + origin_.y, m.w, m.h, 0, 0);
            copies_.push_back(copy);
        }
        XFreeGC(d, gc);
        for (Copy& copy : copies_) {
            XSetWindowAttributes attributes{};
            // Keeps the window manager from framing, moving or restacking the copy.
            attributes.override_redirect = True;
            attributes.background_pixmap = copy.pixmap;
            // Button releases are not selected here; they arrive through the pointer grab's own
            // mask.
            attributes.event_mask = KeyPressMask | ButtonPressMask;
            copy.window = XCreateWindow(d, root, copy.monitor.x + origin_.x, copy.monitor.y + origin_.y,
                                        copy.monitor.w, copy.monitor.h, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
            XMapRaised(d, copy.window);
        }
        // Nothing under the copies may see a key or a click while the pages get ready.
        if (!copies_.empty()) {
            // One window holds both grabs, so while they last, input on the other monitors is
            // reported to it as well.
            const Window held = copies_.front().window;
            grab_with_retries([&] {
                return XGrabKeyboard(d, held, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
            });
            pointer_held_ = grab_with_retries([&] {
                return XGrabPointer(d, held, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                                    None, None, CurrentTime) == GrabSuccess;
            });
        }
        // Popping the trap waits for the server, so a failed pixmap or window is known before its
        // pixels are read. A refused grab is a return status, not an X error, and does not count
        // here.
        const bool made = !trapped_error();
        std::vector<Bytes> images;
        std::string problem = made ? "" : "화면을 얼리지 못했습니다";
        for (const Copy& copy : copies_) {
            // The first failure ends the loop and lifts everything, so the caller gets one image
            // per monitor, in the order given, or none.
            if (!problem.empty()) break;
            auto pixels = reader_.read(d, copy.pixmap, 0, 0, copy.monitor.w, copy.monitor.h);
            if (!pixels) problem = pixels.error();
            else images.push_back(std::move(*pixels));
        }
        gdk_x11_display_error_trap_pop_ignored(display);
        if (!problem.empty()) {
            lift_all();
            return fail(problem);
        }
        // Pages that never get ready must not leave the screen frozen and the keyboard held.
        watchdog_ = g_timeout_add(kPagesDeadlineMs, [](gpointer self) -> gboolean {
            auto* curtain = static_cast<X11Curtain*>(self);
            // The source ends through its return value, so its id is cleared first and lift_all
            // does not remove it a second time.
            curtain->watchdog_ = 0;
            curtain->lift_all();
            // Reported as an Escape press once the copies are gone, so the handler needs no
            // separate case for the timeout.
            if (curtain->handler_) curtain->handler_({CurtainInput::Kind::escape, {}});
            return G_SOURCE_REMOVE;
        }, this);
        return images;
    });
}

void X11Curtain::lift(const Rect& monitor) {
    ui_.call([&] {
        for (auto it = copies_.begin(); it != copies_.end(); ++it) {
            // The rectangle must equal the one given to freeze; an unknown one removes no copy.
            if (it->monitor != monitor) continue;
            remove(*it);
            copies_.erase(it);
            break;
        }
        // The last copy is gone, so the deadline has nothing left to guard.
        if (copies_.empty() && watchdog_) {
            g_source_remove(watchdog_);
            watchdog_ = 0;
        }
        let_go_of_input();
    });
}

void X11Curtain::lift_all() {
    ui_.call([&] {
        if (watchdog_) g_source_remove(watchdog_);
        watchdog_ = 0;
        for (Copy& copy : copies_) remove(copy);
        copies_.clear();
        let_go_of_input();
    });
}

// Frees only the server's side; the caller must also drop the entry from copies_, or the same ids
// would be destroyed twice.
void X11Curtain::remove(Copy& copy) {
    Display* d = gdk_xdisplay();
    XDestroyWindow(d, copy.window);
    XFreePixmap(d, copy.pixmap);
}

void X11Curtain::let_go_of_input() {
    Display* d = gdk_xdisplay();
    GdkDisplay* display = gdk_display_get_default();
    // The overlay under the pointer is ready: the pointer is its own again.
    if (pointer_held_) XUngrabPointer(d, CurrentTime);
    pointer_held_ = false;
    // An overlay that took the keyboard replaced our grab with its own, which must stay.
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    // The curtain grabs through Xlib directly, which GDK does not track, so a grab GDK reports
    // belongs to an overlay. Both share one X client, and ungrabbing here would drop the
    // overlay's.
    if (copies_.empty() && !(keyboard && gdk_display_device_is_grabbed(display, keyboard)))
        XUngrabKeyboard(d, CurrentTime);
    // No reply is awaited here, so without a flush the requests could sit in Xlib's buffer and the
    // copies stay visible.
    XFlush(d);
}

bool X11Curtain::handle(void* xevent) {
    const auto* event = static_cast<XEvent*>(xevent);
    if (event->type != KeyPress && event->type != ButtonPress && event->type != ButtonRelease) return false;
    const Window target = event->type == KeyPress ? event->xkey.window : event->xbutton.window;
    bool ours = false;
    for (const Copy& copy : copies_) ours = ours || copy.window == target;
    if (!ours) return false;
    // Input on a copy is swallowed even when nobody listens.
    if (!handler_) return true;
    if (event->type == KeyPress) {
        XKeyEvent key = event->xkey;
        // Index 0 is the unshifted keysym, so Escape is recognized with Shift held too. Other keys
        // are swallowed without a report.
        if (XLookupKeysym(&key, 0) == XK_Escape) handler_({CurtainInput::Kind::escape, {}});
    } else if (event->xbutton.button == Button1) {
        const auto kind = event->type == ButtonPress ? CurtainInput::Kind::press : CurtainInput::Kind::release;
        handler_({kind, {event->xbutton.x_root - origin_.x, event->xbutton.y_root - origin_.y}});
    }
    return true;
}

}  // namespace veltrox
