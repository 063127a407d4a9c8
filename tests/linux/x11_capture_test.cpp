// The X11 grab, window list and input facilities against a real X server, with
// real client windows drawn and managed there, checked through a separate connection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// After gtest: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#undef Status

#include "base/raw_capture.h"
#include "linux/x11_grab.h"
#include "linux/x11_input.h"
#include "linux/x11_window_list.h"

namespace veltrox {

// Internal linkage, yet found by argument-dependent lookup for failure messages.
static std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

static std::ostream& operator<<(std::ostream& out, const GrabMonitor& m) {
    return out << "(" << m.x << "," << m.y << " " << m.width << "x" << m.height << " @" << m.scale << ")";
}

namespace {

using namespace std::chrono_literals;

// Polls every 10 ms, because the X server and the window manager act in their own time. The
// condition may run many times, and once more after the limit, so a change during the last sleep
// still counts.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// Tells the two screen layouts apart: the plain-screen test skips when this is true, the
// three-monitor test when it is false.
bool three_monitors() {
    const char* env = std::getenv("VELTROX_MONITORS");
    return env && std::string(env) == "3";
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    // The casts make the channels print as numbers; a uint8_t would be streamed as a character.
    return out << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// The tests' own client: it draws, manages and reads back apart from the code under test.
class Client {
public:
    // A null name means the display named by the DISPLAY variable. The result is null when no
    // server answers, so each test asserts d() before using the client.
    Client() : d_(XOpenDisplay(nullptr)) {}
    ~Client() {
        // A test that stops at its assertion on d() still runs this destructor with a null
        // display.
        if (!d_) return;
        for (Window w : windows_) XDestroyWindow(d_, w);
        // Makes the server process the destroy requests. The window manager updates its list some
        // time later, hence the wait that follows.
        XSync(d_, False);
        // Later tests expect a clean window list.
        wait_until([&] {
            auto listed = stacking();
            return std::ranges::none_of(windows_, [&](Window w) { return std::ranges::count(listed, w) > 0; });
        });
        XCloseDisplay(d_);
    }
    Display* d() const { return d_; }
    Window root() const { return DefaultRootWindow(d_); }
    // False creates an atom that does not exist yet, so a property name nobody has used before
    // still gets a valid atom.
    Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

    // Monitor areas on the root window (primary first), read independently.
    std::vector<Rect> monitor_areas() const {
        int count = 0;
        std::vector<Rect> areas;
        XRRMonitorInfo* info = XRRGetMonitors(d_, root(), True, &count);
        for (int i = 0; info && i < count; ++i) {
            Rect area{info[i].x, info[i].y, static_cast<uint32_t>(info[i].width),
                      static_cast<uint32_t>(info[i].height)};
            // The primary goes to the front and the others keep their order. Areas reported as
            // left, primary, right come out as primary, left, right.
            areas.insert(info[i].primary ? areas.begin() : areas.end(), area);
        }
        if (info) XRRFreeMonitors(info);
        // Without any reported monitor the whole root counts as one, so the list is never empty
        // and origin() can take its front.
        if (areas.empty()) areas.push_back({0, 0, root_size().w, root_size().h});
        return areas;
    }
    // Where the primary monitor sits on the root window.
    Point origin() const {
        // Global coordinates put zero at the primary monitor's top left corner. Adding this point
        // turns global into root coordinates, and adding its negative turns them back.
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

    // Builds a pixel value from the visual's own masks instead of assuming a channel order. With a
    // red mask of 0xFF0000 the lowest set bit is 16, so red 0x12 becomes 0x120000.
    unsigned long pixel(Rgb c) const {
        Visual* v = DefaultVisual(d_, DefaultScreen(d_));
        auto place = [](unsigned long mask, uint8_t value) {
            return (static_cast<unsigned long>(value) << std::countr_zero(mask)) & mask;
        };
        return place(v->red_mask, c.r) | place(v->green_mask, c.g) | place(v->blue_mask, c.b);
    }

    // An unmanaged window of one colour at a root position.
    Window solid(Rect at, Rgb colour, long events = 0) {
        XSetWindowAttributes attributes{};
        // Keeps the window manager from framing or moving the window, so its pixels lie exactly at
        // the requested root position.
        attributes.override_redirect = True;
        attributes.background_pixel = pixel(colour);
        attributes.event_mask = events;
        Window w = XCreateWindow(d_, root(), at.x, at.y, at.w, at.h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        windows_.push_back(w);
        XMapRaised(d_, w);
        // Returns once the server has handled the map request. The pixels may show later, so tests
        // that compare them wait for the colour first.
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
        // Marks position and size as the user's choice, which window managers respect more readily
        // than a program's own wish.
        hints.flags = USPosition | USSize;
        hints.x = at.x;
        hints.y = at.y;
        hints.width = static_cast<int>(at.w);
        hints.height = static_cast<int>(at.h);
        XSetWMNormalHints(d_, w, &hints);
        // A null class leaves WM_CLASS unset, which the window list test needs for one of its
        // cases.
        if (wm_class) {
            // Xlib's struct has non-const pointers although the strings are only read. The same
            // text serves as both instance and class name.
            XClassHint class_hint{const_cast<char*>(wm_class), const_cast<char*>(wm_class)};
            XSetClassHint(d_, w, &class_hint);
        }
        return w;
    }

    // For format 32 Xlib expects an array of long, even where long has 64 bits, so the values must
    // not be narrowed to 32-bit integers.
    void set_cardinals(Window w, const char* name, std::vector<long> values, Atom type = XA_CARDINAL) {
        XChangeProperty(d_, w, atom(name), type, 32, PropModeReplace, reinterpret_cast<unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
    }

    // Gives an empty list when the property is missing or has another type or format, so callers
    // see "not set yet" as no values rather than as an error.
    std::vector<unsigned long> cardinals(Window w, const char* name, Atom type) const {
        Atom actual;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(d_, w, atom(name), 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            // Xlib hands format 32 data back as an array of unsigned long, whatever the size of
            // long.
            auto* items = reinterpret_cast<unsigned long*>(data);
            values.assign(items, items + count);
        }
        // Xlib allocates the data, and it has to be freed even when the format was not the wanted
        // one.
        if (data) XFree(data);
        return values;
    }
    // The window manager keeps this list from bottom to top, so a later position means nearer the
    // front.
    std::vector<unsigned long> stacking() const { return cardinals(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW); }

    bool viewable(Window w) const {
        XWindowAttributes a{};
        // IsViewable also requires every ancestor to be mapped, so a client whose frame the
        // manager has unmapped does not count as viewable.
        return XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
    }

    // The frame as the window manager announces it: client area plus _NET_FRAME_EXTENTS.
    std::optional<Rect> announced_frame(Window w) const {
        auto extents = cardinals(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        // The manager sets four values when it frames a window. Until then this returns nothing,
        // which the tests use as the sign that a window is not settled.
        if (extents.size() != 4) return std::nullopt;
        XWindowAttributes a{};
        Window child;
        int x = 0, y = 0;
        // Once framed, a window's own x and y are relative to its frame, so its position has to be
        // translated to the root.
        if (!XGetWindowAttributes(d_, w, &a) || !XTranslateCoordinates(d_, w, root(), 0, 0, &x, &y, &child))
            return std::nullopt;
        // The extents come as left, right, top, bottom. A 200x150 client at 100,100 with extents
        // 1, 1, 20, 1 has the frame 99,80 202x171.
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
        // An activation request goes to the root window with these two masks, because that is
        // where the window manager listens for it.
        XSendEvent(d_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d_, False);
    }

    // The root's pixels read with plain Xlib, as the reference for grabbed ones.
    std::vector<Rgb> reference(Rect at) const {
        std::vector<Rgb> out;
        XImage* image = XGetImage(d_, root(), at.x, at.y, at.w, at.h, AllPlanes, ZPixmap);
        if (!image) return out;
        Visual* v = DefaultVisual(d_, DefaultScreen(d_));
        // The reverse of place in pixel(): cut the channel out with its mask, then shift it down
        // to the lowest bit.
        auto take = [](unsigned long pixel, unsigned long mask) {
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

Rect shifted(Rect r, Point by) {
    return {r.x + by.x, r.y + by.y, r.w, r.h};
}

// The right and bottom edges are outside: a window at 300 with width 100 contains x = 399 but not
// 400. The sums use 64 bits so that large sizes cannot overflow.
bool contains(Rect r, int32_t x, int32_t y) {
    return x >= r.x && y >= r.y && x < r.x + static_cast<int64_t>(r.w) && y < r.y + static_cast<int64_t>(r.h);
}

// Every pixel of a raw capture, or an explanation of why the layout is wrong.
::testing::AssertionResult pixels_of(const Bytes& raw, Size expected, std::vector<Rgb>& out) {
    auto size = raw_capture_size(raw);
    if (!size) return ::testing::AssertionFailure() << size.error();
    if (size->width != expected.w || size->height != expected.h)
        return ::testing::AssertionFailure() << "header says " << size->width << "x" << size->height;
    // Callers reuse one vector for several captures, so pixels from the previous one must go.
    out.clear();
    // Pixels follow the header as four bytes each: red, green, blue, alpha. A capture of the
    // screen must be opaque, so any alpha other than 255 fails.
    for (size_t i = kRawCaptureHeader; i < raw.size(); i += 4) {
        if (raw[i + 3] != 255) return ::testing::AssertionFailure() << "alpha " << int(raw[i + 3]) << " at byte " << i;
        out.push_back({raw[i], raw[i + 1], raw[i + 2]});
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------

TEST(X11Grab, MonitorsOfAPlainScreenAreTheRootWindow) {
    if (three_monitors()) GTEST_SKIP() << "the screen has several monitors";
    Client client;
    ASSERT_TRUE(client.d());
    X11ScreenGrab grab;
    auto monitors = grab.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    Size root = client.root_size();
    // A single monitor starts at zero in global coordinates whatever its size, and its scale is
    // expected to be 1.
    EXPECT_EQ(*monitors, (std::vector<GrabMonitor>{{0, 0, root.w, root.h, 1.0f}}));
}

TEST(X11Grab, PixelsAreExactlyWhatTheWindowsShow) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    // Channels all differ, so any swap or shift shows.
    struct Painted {
        Rect global;
        Rgb colour;
    };
    // The three rectangles join without gaps into one block from 100,100 to 399,289, so a grab can
    // cross an edge between two known colours.
    const std::vector<Painted> painted = {
        {{100, 100, 200, 150}, {0x12, 0xA4, 0xF0}},
        {{300, 100, 100, 150}, {0xC8, 0x3C, 0x1E}},
        {{100, 250, 300, 40}, {0x01, 0xFE, 0x7F}},
    };
    for (const auto& p : painted) client.solid(shifted(p.global, origin), p.colour);
    // Gives the painted colour in global coordinates, or nothing outside the three windows, where
    // the comparison falls back on the reference read.
    auto expected_at = [&](int32_t x, int32_t y) -> std::optional<Rgb> {
        for (const auto& p : painted)
            if (contains(p.global, x, y)) return p.colour;
        return std::nullopt;
    };
    // Drawing lags behind the map request, so the first pixel of each window is polled until it
    // shows its colour.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& p : painted) {
            auto seen = client.reference(shifted({p.global.x, p.global.y, 1, 1}, origin));
            if (seen.empty() || seen[0] != p.colour) return false;
        }
        return true;
    })) << "the test windows never showed";

    struct Case {
        const char* what;
        Rect global;
    };
    // Sizes change from case to case and come back, so a reused buffer must follow them.
    const Case cases[] = {
        {"inside one window", {120, 110, 50, 30}},
        {"same width, other height", {120, 110, 50, 60}},
        {"across a vertical edge", {250, 120, 100, 50}},
        {"across a horizontal edge and a corner", {280, 230, 60, 40}},
        {"one pixel, the last of a window", {399, 249, 1, 1}},
        {"all three windows", {100, 100, 300, 190}},
        {"inside one window again", {120, 110, 50, 30}},
        {"odd width", {101, 101, 333 - 101, 3}},
    };
    // One object serves all the cases in turn, which is what makes the changing sizes meaningful.
    X11ScreenGrab grab;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = grab.grab(c.global);
        ASSERT_TRUE(raw) << raw.error();
        std::vector<Rgb> pixels;
        ASSERT_TRUE(pixels_of(*raw, {c.global.w, c.global.h}, pixels));
        // Read through the test's own connection, and in root coordinates, while the grab above
        // takes global ones.
        auto reference = client.reference(shifted(c.global, origin));
        int wrong = 0;
        for (uint32_t y = 0; y < c.global.h; ++y)
            for (uint32_t x = 0; x < c.global.w; ++x) {
                const Rgb got = pixels[y * c.global.w + x];
                auto want = expected_at(c.global.x + x, c.global.y + y);
                const Rgb expected = want ? *want : reference[y * c.global.w + x];
                // The counter moves only when a pixel differs, and only the first three
                // differences are printed. A wholly wrong image would otherwise fill the log.
                if (got != expected && wrong++ < 3)
                    ADD_FAILURE() << "at " << c.global.x + x << "," << c.global.y + y << ": " << got << " instead of "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(X11Grab, RectanglesOffTheScreenFailClearly) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    const Size root = client.root_size();
    // The root window in global coordinates.
    const int32_t left = -origin.x, top = -origin.y;
    // With the primary at root x 1280 and a root 4480 wide, left is -1280 and right is 3200, the
    // first column outside.
    const int32_t right = left + static_cast<int32_t>(root.w), bottom = top + static_cast<int32_t>(root.h);
    struct Case {
        const char* what;
        Rect global;
    };
    // The edge cases overshoot by exactly one pixel: starting at right - 10 with width 11 ends one
    // column too far. The last ones pick numbers whose 32-bit sums would overflow, so a check done
    // in 32 bits could take them for valid.
    const Case cases[] = {
        {"zero width", {0, 0, 0, 10}},
        {"zero height", {0, 0, 10, 0}},
        {"one column past the right", {right - 10, 0, 11, 10}},
        {"one row past the bottom", {0, bottom - 10, 10, 11}},
        {"one column left of the root", {left - 1, 0, 10, 10}},
        {"one row above the root", {0, top - 1, 10, 10}},
        {"wholly outside", {right + 100, bottom + 100, 10, 10}},
        {"width that would wrap around", {0, 0, UINT32_MAX, 1}},
        {"position that would wrap around", {INT32_MAX, INT32_MAX, 10, 10}},
        {"far negative", {INT32_MIN, INT32_MIN, 10, 10}},
    };
    X11ScreenGrab grab;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = grab.grab(c.global);
        ASSERT_FALSE(raw) << "grabbed " << c.global;
        // A failure has to come with a message, not merely an empty result.
        EXPECT_FALSE(raw.error().empty());
    }
    // The edges themselves are fine, and a failure leaves the facility usable.
    auto corner = grab.grab({right - 1, bottom - 1, 1, 1});
    EXPECT_TRUE(corner) << (corner ? "" : corner.error());
    // The exact root area is the largest valid request, and it starts at negative coordinates when
    // a monitor lies left of or above the primary.
    auto whole = grab.grab({left, top, root.w, root.h});
    ASSERT_TRUE(whole) << whole.error();
    // The size_t operand makes the product 64 bits wide. A 1920x1080 root gives 8,294,400 bytes
    // after the header.
    EXPECT_EQ(whole->size(), kRawCaptureHeader + size_t{root.w} * root.h * 4);
}

// Four threads share one grab object and each takes 25 captures of a window in a single colour, so
// a mix-up between threads shows as a wrong size or a foreign pixel.
TEST(X11Grab, GrabsFromManyThreadsAtOnce) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    const Rgb colour{0x5A, 0x0F, 0xE1};
    client.solid(shifted({500, 300, 200, 200}, origin), colour);
    ASSERT_TRUE(wait_until([&] {
        auto seen = client.reference(shifted({500, 300, 1, 1}, origin));
        return !seen.empty() && seen[0] == colour;
    }));
    X11ScreenGrab grab;
    // The threads only count their failures here; the verdict is given on the test thread after
    // they have finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The sides run from 10 to 12 in thread 0 and from 31 to 33 in thread 3, with no size
            // shared between threads. All fit in the 200x200 window, so each pixel must have its
            // colour.
            for (uint32_t i = 0; i < 25; ++i) {
                // Each thread its own size, so a shared buffer would be resized under another's feet.
                const uint32_t side = 10 + t * 7 + i % 3;
                auto raw = grab.grab({500, 300, side, side});
                std::vector<Rgb> pixels;
                if (!raw || !pixels_of(*raw, {side, side}, pixels) ||
                    std::ranges::any_of(pixels, [&](Rgb p) { return p != colour; }))
                    ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(X11WindowList, ListsOtherProgramsVisibleWindowsAsTheirFrames) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    // Each kind stands for one property or state set in the switch below. The kinds without a case
    // there, plain, no_class and minimised, are handled at window creation, just before mapping or
    // just after it.
    enum class Kind {
        plain,
        no_class,
        our_pid,
        labelled,
        minimised,
        other_desktop,
        all_desktops,
        desktop_type,
        dock,
        shadowed
    };
    struct Case {
        const char* what;
        Kind kind;
        bool listed;
    };
    const Case cases[] = {
        {"an ordinary window", Kind::plain, true},
        {"a window without WM_CLASS", Kind::no_class, false},
        {"a window of our own process", Kind::our_pid, false},
        {"a window carrying our label", Kind::labelled, false},
        {"a minimised window", Kind::minimised, false},
        {"a window on another desktop", Kind::other_desktop, false},
        {"a window on all desktops", Kind::all_desktops, true},
        {"the desktop", Kind::desktop_type, false},
        {"a dock", Kind::dock, true},
        {"a window with a client-side shadow", Kind::shadowed, true},
    };
    const long shadow[4] = {10, 6, 20, 4};  // left, right, top, bottom
    std::vector<Window> windows;
    // Windows stand in two rows of five, 150 pixels apart across and 300 down. Number 7 is at
    // 340,380 with size 127x97, before the shift to root coordinates.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Kind kind = cases[i].kind;
        // Distinct places and sizes, so every rectangle names its window.
        Rect at = shifted({static_cast<int32_t>(40 + 150 * (i % 5)), static_cast<int32_t>(80 + 300 * (i / 5)),
                           static_cast<uint32_t>(120 + i), static_cast<uint32_t>(90 + i)},
                          origin);
        Window w = client.managed(at, kind == Kind::no_class ? nullptr : "veltrox-test-client");
        switch (kind) {
            // The code under test runs in this same process, so getpid() is the id it has to
            // recognise as its own.
            case Kind::our_pid: client.set_cardinals(w, "_NET_WM_PID", {static_cast<long>(getpid())}); break;
            // Stored as 8-bit text, unlike the 32-bit properties of the other kinds. The length 5
            // leaves out the terminating zero.
            case Kind::labelled: {
                const char label[] = "pin-1";
                XChangeProperty(client.d(), w, client.atom("_VELTROX_LABEL"), client.atom("UTF8_STRING"), 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(label), 5);
                break;
            }
            // Desktops are numbered from zero, so this asks for the second one, which is not the
            // one shown.
            case Kind::other_desktop: client.set_cardinals(w, "_NET_WM_DESKTOP", {1}); break;
            // This value is the window manager standard's way of saying that a window belongs to
            // all desktops.
            case Kind::all_desktops: client.set_cardinals(w, "_NET_WM_DESKTOP", {0xFFFFFFFFL}); break;
            case Kind::desktop_type:
                client.set_cardinals(w, "_NET_WM_WINDOW_TYPE", {long(client.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))},
                                     XA_ATOM);
                break;
            case Kind::dock:
                client.set_cardinals(w, "_NET_WM_WINDOW_TYPE", {long(client.atom("_NET_WM_WINDOW_TYPE_DOCK"))},
                                     XA_ATOM);
                break;
            case Kind::shadowed:
                // Declares a margin that the client draws itself around its visible part. The
                // expected rectangle below has it cut away.
                client.set_cardinals(w, "_GTK_FRAME_EXTENTS", {shadow[0], shadow[1], shadow[2], shadow[3]});
                break;
            default: break;
        }
        // Another process's window (by pid) must still be listed.
        if (kind == Kind::plain) client.set_cardinals(w, "_NET_WM_PID", {static_cast<long>(getpid()) + 100000});
        // Mapped only after its properties are set, since the window manager reads them when it
        // takes the window over.
        XMapWindow(client.d(), w);
        windows.push_back(w);
    }
    XSync(client.d(), False);
    // Iconifying is a request to the window manager, so it is sent after all windows have been
    // mapped.
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].kind == Kind::minimised) XIconifyWindow(client.d(), windows[i], DefaultScreen(client.d()));
    XSync(client.d(), False);

    // Settled when the manager lists every window and has framed or hidden each one.
    const Atom hidden = client.atom("_NET_WM_STATE_HIDDEN");
    ASSERT_TRUE(wait_until([&] {
        // Fetched again on each attempt, because the manager takes the windows over one after
        // another.
        auto listed = client.stacking();
        for (size_t i = 0; i < std::size(cases); ++i) {
            Window w = windows[i];
            if (std::ranges::count(listed, w) == 0) return false;
            switch (cases[i].kind) {
                // A minimised window stays in the manager's list, so its hidden state is the sign
                // that the request was carried out.
                case Kind::minimised:
                    if (std::ranges::count(client.cardinals(w, "_NET_WM_STATE", XA_ATOM), hidden) == 0) return false;
                    break;
                // The manager keeps a window of another desktop listed but unmapped, so not being
                // viewable is what settles it.
                case Kind::other_desktop:
                    if (client.viewable(w)) return false;
                    break;
                default:
                    if (!client.viewable(w) || !client.announced_frame(w)) return false;
            }
        }
        return true;
    })) << "the window manager never settled the test windows";

    std::vector<Rect> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].listed) continue;
        // The wait above saw a frame for the kinds that are listed, so the optional has a value
        // here.
        Rect frame = *client.announced_frame(windows[i]);
        // The margins take 16 pixels off the width and 24 off the height. A frame of 640,380
        // 129x99 leaves 650,400 113x75.
        if (cases[i].kind == Kind::shadowed)
            frame = {frame.x + int32_t(shadow[0]), frame.y + int32_t(shadow[2]),
                     frame.w - uint32_t(shadow[0] + shadow[1]), frame.h - uint32_t(shadow[2] + shadow[3])};
        // Frames are measured on the root, while the window list reports global coordinates.
        expected.push_back(shifted(frame, {-origin.x, -origin.y}));
    }
    X11WindowList list;
    auto seen = list.visible_windows();
    auto by_place = [](const Rect& a, const Rect& b) {
        return std::tie(a.x, a.y, a.w, a.h) < std::tie(b.x, b.y, b.w, b.h);
    };
    // Both sides are sorted by place because this test asks which windows are listed; their order
    // is checked in the next one.
    std::ranges::sort(seen, by_place);
    std::ranges::sort(expected, by_place);
    EXPECT_EQ(seen, expected);
}

TEST(X11WindowList, FrontMostComesFirst) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    // The two windows overlap, so raising one really covers part of the other.
    Window a = client.managed(shifted({200, 200, 300, 200}, origin), "veltrox-test-a");
    Window b = client.managed(shifted({350, 280, 260, 180}, origin), "veltrox-test-b");
    XMapWindow(client.d(), a);
    XMapWindow(client.d(), b);
    XSync(client.d(), False);
    ASSERT_TRUE(wait_until([&] {
        return client.announced_frame(a) && client.announced_frame(b) && client.viewable(a) && client.viewable(b);
    }));
    auto global_frame = [&](Window w) { return shifted(*client.announced_frame(w), {-origin.x, -origin.y}); };

    // The server's own stacking of the frames, which the manager's list must agree with.
    auto above = [&](Window upper, Window lower) {
        // The manager puts a client window inside a frame, and only the frame is a child of the
        // root. This climbs from the client to that ancestor, or stops where a query fails.
        auto top_level = [&](Window w) {
            for (;;) {
                Window root, parent, *children = nullptr;
                unsigned n = 0;
                if (!XQueryTree(client.d(), w, &root, &parent, &children, &n)) return w;
                if (children) XFree(children);
                if (parent == root) return w;
                w = parent;
            }
        };
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        // The server returns the children from bottom to top, so a higher index means nearer the
        // front.
        if (!XQueryTree(client.d(), client.root(), &root, &parent, &children, &n)) return false;
        std::vector<Window> order(children, children + n);
        if (children) XFree(children);
        auto upper_at = std::ranges::find(order, top_level(upper)),
             lower_at = std::ranges::find(order, top_level(lower));
        auto listed = client.stacking();
        auto upper_listed = std::ranges::find(listed, upper), lower_listed = std::ranges::find(listed, lower);
        return upper_at != order.end() && lower_at != order.end() && upper_at > lower_at &&
               upper_listed != listed.end() && lower_listed != listed.end() && upper_listed > lower_listed;
    };
    X11WindowList list;
    // Each window is raised once, so at least one of the rounds has to change the order, whichever
    // was in front at the start.
    for (auto [front, back] : {std::pair{a, b}, std::pair{b, a}}) {
        client.activate(front);
        ASSERT_TRUE(wait_until([&] { return above(front, back); })) << "the manager did not raise the window";
        // The equality also demands that no third window is listed, which is why Client waits on
        // destruction for its windows to leave the list.
        EXPECT_EQ(list.visible_windows(), (std::vector<Rect>{global_frame(front), global_frame(back)}));
    }
}

// ---------------------------------------------------------------------------------------------

TEST(X11Input, PointerMovesAndReadsInGlobalPixels) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    // The server keeps the pointer on the monitors: their corners, in global pixels
    // (negative left of the primary monitor).
    std::vector<Point> points = {{17, 33}, {101, 57}};
    // Adds the first and last pixel of each monitor. One at root 0,0 sized 1280x1024, left of a
    // primary at 1280,0, gives -1280,0 and -1,1023.
    for (Rect m : client.monitor_areas()) {
        points.push_back({m.x - origin.x, m.y - origin.y});
        points.push_back(
            {m.x + static_cast<int32_t>(m.w) - 1 - origin.x, m.y + static_cast<int32_t>(m.h) - 1 - origin.y});
    }
    // Asks the server through the test's own connection, so it sees where the pointer really is
    // and not what the input object believes.
    auto on_root = [&] {
        Window root, child;
        int x = -1, y = -1, wx, wy;
        unsigned int mask;
        XQueryPointer(client.d(), client.root(), &root, &child, &x, &y, &wx, &wy, &mask);
        return Point{x, y};
    };
    X11Input input;
    // Moved here, seen by another client at the exact root pixel, whatever the toolkit's scale.
    for (Point p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        auto moved = input.set_cursor_position(p);
        ASSERT_TRUE(moved) << moved.error();
        // Read without any wait, so the move must have reached the server by the time
        // set_cursor_position returns.
        EXPECT_EQ(on_root(), (Point{p.x + origin.x, p.y + origin.y}));
    }
    // Moved by another client, read here.
    for (Point p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        // With no source window and the root as the destination, the coordinates are absolute root
        // pixels and the move is unconditional.
        XWarpPointer(client.d(), 0, client.root(), 0, 0, 0, 0, p.x + origin.x, p.y + origin.y);
        // The input object is asked next, so the server must have handled the move before this
        // goes on.
        XSync(client.d(), False);
        auto seen = input.cursor_position();
        ASSERT_TRUE(seen) << seen.error();
        EXPECT_EQ(seen->x, p.x);
        EXPECT_EQ(seen->y, p.y);
    }
}

TEST(X11Input, WheelClicksOneButtonPerNotch) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    const Rect target = shifted({600, 500, 120, 120}, origin);
    // The window asks for press and release events. A wheel notch reaches a client as a press and
    // release of a numbered button, so that is how the test sees it.
    Window w = client.solid(target, {30, 30, 30}, ButtonPressMask | ButtonReleaseMask);
    // The pointer goes to the middle of the window, because button events are delivered to the
    // window under the pointer.
    XWarpPointer(client.d(), 0, client.root(), 0, 0, 0, 0, target.x + 60, target.y + 60);
    XSync(client.d(), False);

    // Presses the wheel sent, up to a press of button 2 the test sends itself afterwards.
    auto presses_until_marker = [&]() -> std::optional<std::vector<unsigned>> {
        XTestFakeButtonEvent(client.d(), 2, True, CurrentTime);
        XTestFakeButtonEvent(client.d(), 2, False, CurrentTime);
        XSync(client.d(), False);
        std::vector<unsigned> seen;
        bool marker = false;
        wait_until([&] {
            // Stops at the marker, which may leave its release in the queue. The next call skips
            // that, since it looks at presses only.
            while (!marker && XPending(client.d())) {
                XEvent e;
                XNextEvent(client.d(), &e);
                if (e.type != ButtonPress || e.xbutton.window != w) continue;
                if (e.xbutton.button == 2)
                    marker = true;
                else
                    seen.push_back(e.xbutton.button);
            }
            return marker;
        });
        // The result of the wait is not used; without the marker there is no telling whether the
        // list is complete, so none is returned.
        if (!marker) return std::nullopt;
        return seen;
    };
    // Run before any wheel call, so a window that gets no events fails here with a clear message
    // and not later as a missing notch.
    ASSERT_TRUE(presses_until_marker()) << "the test window receives no clicks";

    struct Case {
        int notches;
        std::vector<unsigned> buttons;
    };
    // X reports wheel up as button 4 and wheel down as button 5, one press per notch: -2 gives two
    // presses of button 5.
    const Case cases[] = {
        {1, {4}}, {3, {4, 4, 4}}, {-1, {5}}, {-2, {5, 5}}, {0, {}},
    };
    X11Input input;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notches);
        auto sent = input.wheel(c.notches);
        ASSERT_TRUE(sent) << sent.error();
        auto buttons = presses_until_marker();
        ASSERT_TRUE(buttons);
        EXPECT_EQ(*buttons, c.buttons);
    }
    // Huge counts must be refused with a message instead of being sent as a flood of clicks.
    // INT32_MIN is included because its positive counterpart does not fit in 32 bits.
    for (int absurd : {1'000'000, -1'000'000, INT32_MIN}) {
        auto refused = input.wheel(absurd);
        ASSERT_FALSE(refused) << absurd;
        EXPECT_FALSE(refused.error().empty());
    }
}

// ---------------------------------------------------------------------------------------------

// Needs scripts/with-monitors.sh: primary 1920x1080 at root +1280+0, 1280x1024 left of it, 1280x720 right.
TEST(X11Monitors, ThreeMonitorsInGlobalCoordinates) {
    if (!three_monitors()) GTEST_SKIP() << "set VELTROX_MONITORS=3 under scripts/with-monitors.sh";
    X11ScreenGrab grab;
    auto monitors = grab.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    // RandR lists the primary first.
    EXPECT_EQ(*monitors, (std::vector<GrabMonitor>{
                             {0, 0, 1920, 1080, 1.0f}, {-1280, 0, 1280, 1024, 1.0f}, {1920, 0, 1280, 720, 1.0f}}));

    Client client;
    ASSERT_TRUE(client.d());
    const Rgb colour{0x21, 0x87, 0xD4};
    // Root coordinates here: the left monitor starts at root 0,0, which is -1280,0 in global
    // pixels.
    client.solid({0, 0, 1280, 1024}, colour);
    ASSERT_TRUE(wait_until([&] {
        // The last pixel of the left monitor, just before the primary begins at root x 1280.
        auto seen = client.reference({1279, 1023, 1, 1});
        return !seen.empty() && seen[0] == colour;
    }));
    auto left = grab.grab({-1280, 0, 1280, 1024});
    ASSERT_TRUE(left) << left.error();
    std::vector<Rgb> pixels;
    ASSERT_TRUE(pixels_of(*left, {1280, 1024}, pixels));
    // Each of the 1,310,720 pixels must have the colour, so an offset of one column would already
    // fail.
    EXPECT_EQ(std::ranges::count(pixels, colour), 1280 * 1024);

    // Straddling the left and primary monitors, against the root's own pixels.
    auto across = grab.grab({-20, 1000, 40, 30});
    ASSERT_TRUE(across) << across.error();
    ASSERT_TRUE(pixels_of(*across, {40, 30}, pixels));
    // Global x -20 is root x 1260, so the grab takes 20 columns from each monitor. Its rows reach
    // 1029, past the left monitor's last row 1023 but still on the root.
    EXPECT_EQ(pixels, client.reference({1260, 1000, 40, 30}));
    EXPECT_EQ(pixels[0], colour);

    // The root ends at the right edge of the third monitor.
    EXPECT_TRUE(grab.grab({3199, 0, 1, 1}));
    // The third monitor starts at 1920 and is 1280 wide, so 3199 is its last column and 3200 is
    // already outside.
    EXPECT_FALSE(grab.grab({3200, 0, 1, 1}));
}

}  // namespace
}  // namespace veltrox
