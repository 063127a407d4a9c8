/*
 * Lists the windows of other programs that a user can see on the current desktop, front-most
 * first, as rectangles relative to the primary monitor's corner. visible_windows interns the
 * atoms, reads the window manager's stacking list and passes each window to visible_frame, which
 * filters by properties and map state and then works out the outline. Errors are checked after
 * each window, so one that disappears costs only its own entry. With no lease or no stacking list
 * the result is empty.
 */
#include "linux/x11_window_list.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace veltrox {
namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;

// Index into kAtomNames and into the atoms array filled from it, so both must keep the same order;
// kAtomCount stays last because it gives their size.
enum AtomIndex {
    kClientListStacking,
    kCurrentDesktop,
    kWmPid,
    kWmDesktop,
    kWmState,
    kWmStateHidden,
    kWmWindowType,
    kWmWindowTypeDesktop,
    kFrameExtents,
    kGtkFrameExtents,
    kVeltroxLabel,
    kAtomCount,
};

const char* kAtomNames[kAtomCount] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CURRENT_DESKTOP",
    "_NET_WM_PID",
    "_NET_WM_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",
    "_VELTROX_LABEL",
};

// A property's 32-bit items (Xlib hands them over as longs); nullopt when absent or unreadable.
std::optional<std::vector<unsigned long>> cardinals(Display* d, Window w, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // At most 1 << 16 items are read and a longer list is cut there. A property of another type
    // comes back with no items, giving an empty vector and not nullopt, which is why cardinal
    // tests for both.
    if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual, &format, &count, &after, &data) !=
            Success ||
        actual == None || format != 32) {
        if (data) XFree(data);
        return std::nullopt;
    }
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    std::vector<unsigned long> values;
    // Xlib widens 32-bit items into signed longs; keep them 32-bit so 0xFFFFFFFF compares as such.
    for (unsigned long i = 0; i < count; ++i) values.push_back(items[i] & 0xFFFFFFFFUL);
    XFree(data);
    return values;
}

std::optional<unsigned long> cardinal(Display* d, Window w, Atom property, Atom type) {
    auto values = cardinals(d, w, property, type);
    if (!values || values->empty()) return std::nullopt;
    return values->front();
}

bool has_property(Display* d, Window w, Atom property) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int status =
        XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &actual, &format, &count, &after, &data);
    if (data) XFree(data);
    return status == Success && actual != None;
}

bool has_wm_class(Display* d, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    bool named = (hint.res_name && *hint.res_name) || (hint.res_class && *hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return named;
}

bool contains(const std::optional<std::vector<unsigned long>>& values, Atom atom) {
    return values && std::ranges::find(*values, atom) != values->end();
}

// The ancestor that is a child of the root: the window manager's frame, or the client itself.
std::optional<Window> top_level_of(Display* d, Window w, Window root) {
    // Climbs one parent a pass: for a client inside a frame, the first pass moves to the frame and
    // the second finds the root above it and returns the frame. The bound keeps a changing tree
    // from holding the loop.
    for (int depth = 0; depth < 64; ++depth) {
        Window root_return = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root_return, &parent, &children, &count)) return std::nullopt;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
    return std::nullopt;
}

// The visible frame on the root window, or nullopt when the window is not a visible one.
std::optional<Rect> visible_frame(Display* d, Window client, Window root, const Atom* atoms, long current_desktop) {
    if (!has_wm_class(d, client)) return std::nullopt;
    if (cardinal(d, client, atoms[kWmPid], XA_CARDINAL) == static_cast<unsigned long>(getpid())) return std::nullopt;
    if (has_property(d, client, atoms[kVeltroxLabel])) return std::nullopt;
    if (contains(cardinals(d, client, atoms[kWmState], XA_ATOM), atoms[kWmStateHidden])) return std::nullopt;
    if (contains(cardinals(d, client, atoms[kWmWindowType], XA_ATOM), atoms[kWmWindowTypeDesktop])) return std::nullopt;
    auto desktop = cardinal(d, client, atoms[kWmDesktop], XA_CARDINAL);
    // A window with no desktop set passes, as does any window when the manager reports no current
    // desktop (-1); only a known mismatch drops it.
    if (desktop && current_desktop >= 0 && *desktop != kAllDesktops &&
        *desktop != static_cast<unsigned long>(current_desktop))
        return std::nullopt;

    auto frame = top_level_of(d, client, root);
    if (!frame) return std::nullopt;
    XWindowAttributes client_attributes{}, frame_attributes{};
    if (!XGetWindowAttributes(d, client, &client_attributes)) return std::nullopt;
    if (!XGetWindowAttributes(d, *frame, &frame_attributes)) return std::nullopt;
    if (client_attributes.map_state != IsViewable && frame_attributes.map_state != IsViewable) return std::nullopt;

    int64_t x = frame_attributes.x, y = frame_attributes.y;
    // Width and height leave out the border, which lies on both sides: 800 with a border of 2
    // gives 804.
    int64_t w = int64_t{frame_attributes.width} + 2 * frame_attributes.border_width;
    int64_t h = int64_t{frame_attributes.height} + 2 * frame_attributes.border_width;
    if (*frame == client) {
        // No reparenting manager: its decorations, if any, are announced around the client.
        auto extents = cardinals(d, client, atoms[kFrameExtents], XA_CARDINAL);
        // The order is left, right, top, bottom: 5, 5, 30, 5 around 800x600 at (100, 100) gives
        // 810x635 at (95, 70). A reparenting manager's frame already contains these, so adding
        // them there would count them twice.
        if (extents && extents->size() == 4) {
            x -= static_cast<long>((*extents)[0]);
            y -= static_cast<long>((*extents)[2]);
            w += static_cast<long>((*extents)[0] + (*extents)[1]);
            h += static_cast<long>((*extents)[2] + (*extents)[3]);
        }
    }
    // Client-side shadows are drawn inside the window but are not part of what users see as it.
    auto shadow = cardinals(d, client, atoms[kGtkFrameExtents], XA_CARDINAL);
    // Same order, opposite direction: 20, 20, 10, 30 inside 840x640 at (80, 90) leaves 800x600 at
    // (100, 100).
    if (shadow && shadow->size() == 4) {
        x += static_cast<long>((*shadow)[0]);
        y += static_cast<long>((*shadow)[2]);
        w -= static_cast<long>((*shadow)[0] + (*shadow)[1]);
        h -= static_cast<long>((*shadow)[2] + (*shadow)[3]);
    }
    // Shadow margins as large as the window leave nothing, and such a window is dropped.
    if (w <= 0 || h <= 0 || w > UINT32_MAX || h > UINT32_MAX) return std::nullopt;
    return Rect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

}  // namespace

std::vector<Rect> X11WindowList::visible_windows() {
    std::vector<Rect> result;
    auto lease = connection_.lease();
    if (!lease) return result;
    Display* d = lease->display();
    Window root = DefaultRootWindow(d);

    Atom atoms[kAtomCount];
    if (!XInternAtoms(d, const_cast<char**>(kAtomNames), kAtomCount, False, atoms)) return result;
    auto stacking = cardinals(d, root, atoms[kClientListStacking], XA_WINDOW);
    if (!stacking) return result;
    auto current = cardinal(d, root, atoms[kCurrentDesktop], XA_CARDINAL);
    const long current_desktop = current ? static_cast<long>(*current) : -1;
    Point origin = x11::primary_origin(x11::root_monitors(d));

    // The list runs bottom to top; callers want the front-most first.
    for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
        // The failure check below must run before the test of frame: were it skipped for a dropped
        // window, that window's error would be charged to the next one.
        auto frame = visible_frame(d, static_cast<Window>(*it), root, atoms, current_desktop);
        // A window that vanished mid-way may have answered some requests: drop it whole.
        if (lease->failed_since_last_check() || !frame) continue;
        // With the primary monitor at (1920, 0), a window at (2000, 50) becomes (80, 50), and one
        // on a monitor to its left gets a negative x.
        frame->x -= origin.x;
        frame->y -= origin.y;
        result.push_back(*frame);
    }
    return result;
}

}  // namespace veltrox
