// The X11 facility tests' own client: it draws, manages and reads back through a
// connection apart from the code under test.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// After gtest: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#undef Status

#include "base/rect.h"

namespace veltrox {

// Found by argument-dependent lookup for failure messages.
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

namespace x11_test {

using namespace std::chrono_literals;

// Polls about every 10 ms until the condition holds or the limit passes, and returns its last
// answer. The condition runs at least once, even with a limit of zero, and may run hundreds of
// times, so it must bear repetition.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One more look after the deadline catches a condition that came true during the last sleep.
    return condition();
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    // The casts make the stream print numbers; a uint8_t of 65 would otherwise come out as the
    // letter A.
    return out << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// Draws, manages and reads back apart from the code under test.
class Client {
public:
    // The connection is null when no display can be opened. The other methods use it unchecked, so
    // a test asserts d() before it calls them.
    Client() : d_(XOpenDisplay(nullptr)) {}
    ~Client() {
        if (!d_) return;
        for (Window w : windows_) XDestroyWindow(d_, w);
        // Makes the server carry out the destroy requests before the polling below starts.
        XSync(d_, False);
        // Later tests expect a clean window list.
        wait_until([&] {
            auto listed = stacking();
            return std::ranges::none_of(windows_, [&](Window w) { return std::ranges::count(listed, w) > 0; });
        });
        // Closed last, because the wait above still reads the window list through this connection.
        XCloseDisplay(d_);
    }
    Display* d() const { return d_; }
    Window root() const { return DefaultRootWindow(d_); }
    // False means the atom is created when the server does not know it yet, so a name no program
    // has used still works.
    Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

    // Monitor areas on the root window (primary first), read independently.
    std::vector<Rect> monitor_areas() const {
        int count = 0;
        std::vector<Rect> areas;
        // True asks for active monitors only.
        XRRMonitorInfo* info = XRRGetMonitors(d_, root(), True, &count);
        for (int i = 0; info && i < count; ++i) {
            Rect area{info[i].x, info[i].y, static_cast<uint32_t>(info[i].width),
                      static_cast<uint32_t>(info[i].height)};
            // Only the primary goes to the front and the rest keep the server's order: A, B
            // (primary), C becomes B, A, C.
            areas.insert(info[i].primary ? areas.begin() : areas.end(), area);
        }
        if (info) XRRFreeMonitors(info);
        // Without monitor information the whole root counts as one monitor. This keeps the list
        // non-empty, which origin() needs for its front().
        if (areas.empty()) areas.push_back({0, 0, root_size().w, root_size().h});
        return areas;
    }
    // Where the primary monitor sits on the root window.
    Point origin() const {
        Rect primary = monitor_areas().front();
        return {primary.x, primary.y};
    }
    Size root_size() const {
        Window r;
        int x, y;
        unsigned w, h, b, depth;
        XGetGeometry(d_, root(), &r, &x, &y, &w, &h, &b, &depth);
        return {w, h};
    }

    unsigned long pixel(Rgb c) const {
        Visual* v = DefaultVisual(d_, DefaultScreen(d_));
        auto place = [](unsigned long mask, uint8_t value) {
            // Shifts the value up to the lowest set bit of the channel's mask: 0x1E under mask
            // 0xFF00 moves by 8 and gives 0x1E00. The result is exact for channels eight bits
            // wide.
            return (static_cast<unsigned long>(value) << std::countr_zero(mask)) & mask;
        };
        return place(v->red_mask, c.r) | place(v->green_mask, c.g) | place(v->blue_mask, c.b);
    }

    // An unmanaged window of one colour at a root position.
    Window solid(Rect at, Rgb colour, long events = 0) {
        XSetWindowAttributes attributes{};
        // The window manager leaves such a window alone, so it gets no frame and stays exactly at
        // the position asked for.
        attributes.override_redirect = True;
        attributes.background_pixel = pixel(colour);
        attributes.event_mask = events;
        Window w = XCreateWindow(d_, root(), at.x, at.y, at.w, at.h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        // Recorded so the destructor destroys it; callers do not destroy it themselves.
        windows_.push_back(w);
        XMapRaised(d_, w);
        // On return the server has processed the map request, so a caller can move the pointer
        // over the window straight away.
        XSync(d_, False);
        return w;
    }

    // A window the window manager frames, created unmapped so properties can be set first.
    Window managed(Rect at, const char* wm_class) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = pixel({200, 200, 200});
        Window w = XCreateWindow(d_, root(), at.x, at.y, at.w, at.h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel, &attributes);
        windows_.push_back(w);
        XSizeHints hints{};
        // Marks position and size as chosen by the user, which window managers conventionally
        // honour instead of placing the window themselves.
        hints.flags = USPosition | USSize;
        hints.x = at.x;
        hints.y = at.y;
        hints.width = static_cast<int>(at.w);
        hints.height = static_cast<int>(at.h);
        XSetWMNormalHints(d_, w, &hints);
        // A null class leaves WM_CLASS off the window altogether, which is a test case of its own.
        if (wm_class) {
            XClassHint class_hint{const_cast<char*>(wm_class), const_cast<char*>(wm_class)};
            XSetClassHint(d_, w, &class_hint);
        }
        return w;
    }

    void set_cardinals(Window w, const char* name, std::vector<long> values, Atom type = XA_CARDINAL) {
        // Format 32 means an array of C longs to Xlib, even where a long has 64 bits, hence the
        // vector of long. The last argument counts items, not bytes.
        XChangeProperty(d_, w, atom(name), type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
    }

    // Reads a format-32 property of the given type. A missing property, another type or another
    // format all give an empty vector, so callers cannot tell these apart.
    std::vector<unsigned long> cardinals(Window w, const char* name, Atom type) const {
        Atom actual;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        // The length is in 32-bit units, so at most 4096 items are read.
        if (XGetWindowProperty(d_, w, atom(name), 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            auto* items = reinterpret_cast<unsigned long*>(data);
            values.assign(items, items + count);
        }
        if (data) XFree(data);
        return values;
    }
    // The manager keeps this list from bottom to top, so the front-most window is last. It holds
    // the client windows, not their frames.
    std::vector<unsigned long> stacking() const { return cardinals(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW); }

    bool viewable(Window w) const {
        XWindowAttributes a{};
        // Viewable requires the window and all its ancestors to be mapped, so a client inside an
        // unmapped frame does not count.
        return XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
    }

    // The frame as the window manager announces it: client area plus _NET_FRAME_EXTENTS.
    std::optional<Rect> announced_frame(Window w) const {
        // The order is left, right, top, bottom. Until the manager has set all four the result is
        // nullopt, which tests use to wait for framing.
        auto extents = cardinals(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (extents.size() != 4) return std::nullopt;
        XWindowAttributes a{};
        Window child;
        int x = 0, y = 0;
        // The attributes give a position relative to the parent, which may be a frame, so the
        // window's own corner is translated to the root instead.
        if (!XGetWindowAttributes(d_, w, &a) || !XTranslateCoordinates(d_, w, root(), 0, 0, &x, &y, &child))
            return std::nullopt;
        // A 300x200 client at (100,100) with extents 2, 2, 24, 2 gives a frame at (98,76) of
        // 304x226.
        return Rect{x - static_cast<int32_t>(extents[0]), y - static_cast<int32_t>(extents[2]),
                    static_cast<uint32_t>(a.width + extents[0] + extents[1]),
                    static_cast<uint32_t>(a.height + extents[2] + extents[3])};
    }

    void activate(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // from a pager, so the manager obeys
        e.xclient.data.l[1] = CurrentTime;
        // Sent to the root with these masks, the message reaches the window manager. The sync only
        // ensures the server has it; the manager acts later, so callers must wait for the effect.
        XSendEvent(d_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d_, False);
    }

    // The root's pixels read with plain Xlib, as the reference for grabbed ones.
    std::vector<Rgb> reference(Rect at) const {
        std::vector<Rgb> out;
        // The rectangle must lie within the root, or the server answers with an error. The pixels
        // come back row by row, so (x, y) is at index y * at.w + x.
        XImage* image = XGetImage(d_, root(), at.x, at.y, at.w, at.h, AllPlanes, ZPixmap);
        if (!image) return out;
        Visual* v = DefaultVisual(d_, DefaultScreen(d_));
        auto take = [](unsigned long pixel, unsigned long mask) {
            // The reverse of the shift in pixel(): 0x1E00 under mask 0xFF00 gives 0x1E again.
            return static_cast<uint8_t>((pixel & mask) >> std::countr_zero(mask));
        };
        for (uint32_t y = 0; y < at.h; ++y)
            for (uint32_t x = 0; x < at.w; ++x) {
                unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
                out.push_back({take(p, v->red_mask), take(p, v->green_mask), take(p, v->blue_mask)});
            }
        XDestroyImage(image);
        return out;
    }

private:
    Display* d_;
    std::vector<Window> windows_;
};

// Adding the monitor origin turns global pixels into root pixels, and adding its negative turns
// them back. With the primary at (1920,0), a rectangle at (600,500) moves to (2520,500).
inline Rect shifted(Rect r, Point by) {
    return {r.x + by.x, r.y + by.y, r.w, r.h};
}

// The X window carrying the app's `label`, found the way outside tools find it.
inline Window find_labelled(Display* d, const std::string& label) {
    Atom property = XInternAtom(d, "_VELTROX_LABEL", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    // A std::function, since the search calls itself. It goes depth first, stops at the first
    // match and returns 0 when no window matches.
    std::function<Window(Window)> search = [&](Window w) -> Window {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, 256, False, utf8, &type, &format, &count, &after, &data) == 0 &&
            data) {
            // For this byte-sized format the count is the text's length. The copy is taken before
            // the data is freed.
            std::string value(reinterpret_cast<char*>(data), count);
            XFree(data);
            if (type == utf8 && value == label) return w;
        }
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && !found; ++i) found = search(children[i]);
            if (children) XFree(children);
        }
        return found;
    };
    return search(DefaultRootWindow(d));
}

inline std::vector<std::string> net_wm_state(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == 0 &&
        data) {
        // Xlib hands out format-32 items as longs, the same width as Atom, so the cast lines up.
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, atoms[i]);
            names.emplace_back(name);
            XFree(name);
        }
        XFree(data);
    }
    return names;
}

// Where the window's own area is on the root, in the server's pixels.
inline Rect rect_on_root(Display* d, Window w) {
    int x = 0, y = 0;
    Window child;
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    // Maps the window's own top left corner to the root, leaving out any frame around it.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, static_cast<uint32_t>(a.width), static_cast<uint32_t>(a.height)};
}

}  // namespace x11_test
}  // namespace veltrox
