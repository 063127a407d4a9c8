// The X11 window list against a real X server, with windows of other clients
// managed by a real window manager.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

#include "linux/x11_window_list.h"
#include "x11_test_client.h"

namespace veltrox {
namespace {

using namespace x11_test;

// Each case gets one managed window that differs by a property or a state. Once the manager has
// settled them all, the list must equal the frames read through the separate connection. Order is
// ignored here; the next test covers it.
TEST(X11WindowList, ListsOtherProgramsVisibleWindowsAsTheirFrames) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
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
    // The index ties everything together: windows[i] below belongs to cases[i], and i also sets
    // the window's place and size.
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
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Five windows share a row. Case 7 lands in column 2 of the second row, at (340,380) with
        // size 127x97, before the shift by the origin.
        const Kind kind = cases[i].kind;
        // Distinct places and sizes, so every rectangle names its window.
        Rect at = shifted({static_cast<int32_t>(40 + 150 * (i % 5)), static_cast<int32_t>(80 + 300 * (i / 5)),
                           static_cast<uint32_t>(120 + i), static_cast<uint32_t>(90 + i)},
                          origin);
        Window w = client.managed(at, kind == Kind::no_class ? nullptr : "veltrox-test-client");
        switch (kind) {
            // The test's own windows stand in for foreign ones, so only this property marks one as
            // ours. Several listed cases set no pid at all, so a missing pid must not exclude a
            // window.
            case Kind::our_pid: client.set_cardinals(w, "_NET_WM_PID", {static_cast<long>(getpid())}); break;
            case Kind::labelled: {
                const char label[] = "pin-1";
                // The length 5 leaves out the terminating zero, so the property holds exactly the
                // five characters.
                XChangeProperty(client.d(), w, client.atom("_VELTROX_LABEL"), client.atom("UTF8_STRING"), 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(label), 5);
                break;
            }
            // Desktops are numbered from zero, so this is the second one. The case relies on
            // another desktop being current.
            case Kind::other_desktop: client.set_cardinals(w, "_NET_WM_DESKTOP", {1}); break;
            // The value that the window manager specification reserves for a window shown on all
            // desktops.
            case Kind::all_desktops: client.set_cardinals(w, "_NET_WM_DESKTOP", {0xFFFFFFFFL}); break;
            case Kind::desktop_type:
                // An atom is an unsigned long, which braces would refuse to narrow to long, hence
                // the cast. The property's type must be XA_ATOM, not the default cardinal.
                client.set_cardinals(w, "_NET_WM_WINDOW_TYPE", {long(client.atom("_NET_WM_WINDOW_TYPE_DESKTOP"))},
                                     XA_ATOM);
                break;
            case Kind::dock:
                client.set_cardinals(w, "_NET_WM_WINDOW_TYPE", {long(client.atom("_NET_WM_WINDOW_TYPE_DOCK"))},
                                     XA_ATOM);
                break;
            case Kind::shadowed:
                client.set_cardinals(w, "_GTK_FRAME_EXTENTS", {shadow[0], shadow[1], shadow[2], shadow[3]});
                break;
            default: break;
        }
        // Another process's window (by pid) must still be listed.
        if (kind == Kind::plain) client.set_cardinals(w, "_NET_WM_PID", {static_cast<long>(getpid()) + 100000});
        XMapWindow(client.d(), w);
        windows.push_back(w);
    }
    XSync(client.d(), False);
    // Minimising is a request to the window manager about a window it manages, so it comes after
    // the map requests have gone to the server.
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].kind == Kind::minimised) XIconifyWindow(client.d(), windows[i], DefaultScreen(client.d()));
    XSync(client.d(), False);

    // Settled when the manager lists every window and has framed or hidden each one.
    const Atom hidden = client.atom("_NET_WM_STATE_HIDDEN");
    // Cases that must not be listed are awaited as well. Otherwise a window could be missing from
    // the result just because the manager had not handled it yet, and the test would pass for the
    // wrong reason.
    ASSERT_TRUE(wait_until([&] {
        auto listed = client.stacking();
        for (size_t i = 0; i < std::size(cases); ++i) {
            Window w = windows[i];
            if (std::ranges::count(listed, w) == 0) return false;
            switch (cases[i].kind) {
                case Kind::minimised:
                    // Being unmapped is not enough here; the manager must also have announced the
                    // hidden state on the window.
                    if (std::ranges::count(client.cardinals(w, "_NET_WM_STATE", XA_ATOM), hidden) == 0) return false;
                    break;
                case Kind::other_desktop:
                    if (client.viewable(w)) return false;
                    break;
                default:
                    // Covers each case that is expected in the list, so their frames can be
                    // dereferenced below.
                    if (!client.viewable(w) || !client.announced_frame(w)) return false;
            }
        }
        return true;
    })) << "the window manager never settled the test windows";

    std::vector<Rect> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].listed) continue;
        Rect frame = *client.announced_frame(windows[i]);
        // The shadow lies inside the window's own area, so the expected rectangle shrinks by it: a
        // 129x99 frame becomes 113x75 and moves 10 right and 20 down.
        if (cases[i].kind == Kind::shadowed)
            frame = {frame.x + int32_t(shadow[0]), frame.y + int32_t(shadow[2]),
                     frame.w - uint32_t(shadow[0] + shadow[1]), frame.h - uint32_t(shadow[2] + shadow[3])};
        // Frames are read in root pixels, while the list reports global pixels counted from the
        // primary monitor's corner.
        expected.push_back(shifted(frame, {-origin.x, -origin.y}));
    }
    X11WindowList list;
    auto seen = list.visible_windows();
    // Compares all four fields, so both lists sort the same way whatever order the windows came
    // in.
    auto by_place = [](const Rect& a, const Rect& b) {
        return std::tie(a.x, a.y, a.w, a.h) < std::tie(b.x, b.y, b.w, b.h);
    };
    std::ranges::sort(seen, by_place);
    std::ranges::sort(expected, by_place);
    // Requires the exact set: a missing window fails, and so does a visible window of some
    // unrelated program on the same display.
    EXPECT_EQ(seen, expected);
}

TEST(X11WindowList, FrontMostComesFirst) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    // The two windows overlap, a covering x 200 to 500 and b starting at x 350, so raising one
    // really covers part of the other.
    Window a = client.managed(shifted({200, 200, 300, 200}, origin), "veltrox-test-a");
    Window b = client.managed(shifted({350, 280, 260, 180}, origin), "veltrox-test-b");
    XMapWindow(client.d(), a);
    XMapWindow(client.d(), b);
    XSync(client.d(), False);
    // Both frames must be announced before global_frame may dereference them.
    ASSERT_TRUE(wait_until([&] {
        return client.announced_frame(a) && client.announced_frame(b) && client.viewable(a) && client.viewable(b);
    }));
    auto global_frame = [&](Window w) { return shifted(*client.announced_frame(w), {-origin.x, -origin.y}); };

    // The server's own stacking of the frames, which the manager's list must agree with.
    auto above = [&](Window upper, Window lower) {
        // Climbs from a client window to its ancestor directly under the root. The manager puts
        // clients inside frames, so the client itself is usually not among the root's children.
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
        // The root's children come from bottom to top, so a later position means further in front.
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(client.d(), client.root(), &root, &parent, &children, &n)) return false;
        std::vector<Window> order(children, children + n);
        if (children) XFree(children);
        auto upper_at = std::ranges::find(order, top_level(upper)),
             lower_at = std::ranges::find(order, top_level(lower));
        // The server's stacking and the manager's list change at different moments. Requiring both
        // to agree keeps the test from reading the window list halfway through a raise.
        auto listed = client.stacking();
        auto upper_listed = std::ranges::find(listed, upper), lower_listed = std::ranges::find(listed, lower);
        return upper_at != order.end() && lower_at != order.end() && upper_at > lower_at &&
               upper_listed != listed.end() && lower_listed != listed.end() && upper_listed > lower_listed;
    };
    X11WindowList list;
    // Raising each window in turn shows that the order follows the stacking and not the order of
    // creation. The same list object serves both rounds, so it must notice the change.
    for (auto [front, back] : {std::pair{a, b}, std::pair{b, a}}) {
        client.activate(front);
        ASSERT_TRUE(wait_until([&] { return above(front, back); })) << "the manager did not raise the window";
        EXPECT_EQ(list.visible_windows(), (std::vector<Rect>{global_frame(front), global_frame(back)}));
    }
}

}  // namespace
}  // namespace veltrox
