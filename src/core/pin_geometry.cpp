/*
 * Answers the commands that reshape a pin window. Except when a thumbnail is restored, a command
 * reads the current rectangle from the host, computes a new one in wide arithmetic and places it.
 * The session's thumbnail map holds the former rectangle of each shrunken pin: the toggle adds or
 * removes an entry, zooming drops it, and resizing and turning leave it alone.
 */
#include "core/pin_geometry.h"

#include <algorithm>

#include "core/command_args.h"
#include "core/geometry.h"
#include "core/labels.h"
#include "core/window_placement.h"

namespace veltrox {

namespace {

// Division truncates toward zero, so 49 gives 24 and -49 gives -24. Opposite size changes
// therefore shift the window by equal distances and cancel out.
int64_t half(int64_t v) { return v / 2; }

Rect rect_at(int64_t x, int64_t y, uint32_t w, uint32_t h) {
    return Rect{round_saturated<int32_t>(static_cast<double>(x)), round_saturated<int32_t>(static_cast<double>(y)),
                w, h};
}

// The zoom factor that keeps both sides within the limits; 1 when no factor can.
double zoom_scale(double factor, uint32_t w, uint32_t h) {
    // The stricter side sets each limit. A 400 by 100 window allows 0.24 to 20.48, so a factor of
    // 0.1 becomes 0.24 and gives 96 by 24. At 10000 by 10 the limits cross, 2.4 against 0.8192,
    // and the size is kept.
    const double lo = std::max(kMinZoomedSide / w, kMinZoomedSide / h);
    const double hi = std::min(kMaxZoomedSide / w, kMaxZoomedSide / h);
    if (lo > hi || std::isnan(factor)) return 1;
    return std::clamp(factor, lo, hi);
}

}  // namespace

Result<Rect> window_rect(WindowHost& host, const std::string& label) {
    auto position = host.get_position(label);
    if (!position) return fail(position.error());
    auto size = host.get_size(label);
    if (!size) return fail(size.error());
    return Rect{position->x, position->y, size->w, size->h};
}

PinGeometry::PinGeometry(Session& session, WindowHost& host, Input* input)
    : session_(session), host_(host), input_(input) {}

void PinGeometry::register_commands(CommandRegistry& commands) {
    // The commands act on the label of the calling window, so this one check keeps windows that
    // are not pins out of all of them.
    auto from_pin = [](Answer (PinGeometry::*command)(const Call&), PinGeometry* self) {
        return [command, self](const Call& call) {
            if (!is_pin_label(call.label)) return Answer::failure(kForeignWindowText);
            return (self->*command)(call);
        };
    };
    commands.add("pin_zoom", Exec::quick, from_pin(&PinGeometry::zoom, this));
    commands.add("pin_resize_to", Exec::quick, from_pin(&PinGeometry::resize_to, this));
    commands.add("pin_swap_axes", Exec::quick, from_pin(&PinGeometry::swap_axes, this));
    commands.add("pin_toggle_thumbnail", Exec::quick, from_pin(&PinGeometry::toggle_thumbnail, this));
}

Answer PinGeometry::place(const std::string& label, const Rect& rect) {
    if (auto placed = place_window(host_, label, rect); !placed) return Answer::failure(placed.error());
    return Answer::null();
}

Answer PinGeometry::zoom(const Call& call) {
    auto args = decode_args<double, bool>(call, {"factor", "atCursor"});
    if (!args) return Answer::failure(args.error());
    auto [factor, at_cursor] = *args;
    // Zooming leaves thumbnail mode where it is, without going back to the old rectangle.
    if (auto left = session_.thumbnails.with([&](auto& thumbnails) { thumbnails.erase(call.label); }); !left)
        return Answer::failure(left.error());
    auto rect = window_rect(host_, call.label);
    if (!rect) return Answer::failure(rect.error());
    const auto [x, y, w, h] = *rect;

    // This anchor point stays still on the screen while the window scales. It is the centre unless
    // the pointer can be read and lies inside the window.
    int64_t ax = x + half(w);
    int64_t ay = y + half(h);
    if (at_cursor && input_) {
        if (auto cursor = input_->cursor_position(); cursor && contains(*rect, *cursor)) {
            ax = cursor->x;
            ay = cursor->y;
        }
    }
    const double s = zoom_scale(factor, w, h);
    // The anchor's distance from the corner scales with the window: x 100, w 200, pointer at 150
    // and s 2 give a left edge of 50 and a width of 400, with the pointer still a quarter of the
    // way in.
    return place(call.label, rect_at(ax - round_saturated<int64_t>(static_cast<double>(ax - x) * s),
                                     ay - round_saturated<int64_t>(static_cast<double>(ay - y) * s),
                                     round_saturated<uint32_t>(w * s), round_saturated<uint32_t>(h * s)));
}

Answer PinGeometry::resize_to(const Call& call) {
    auto args = decode_args<uint32_t, uint32_t>(call, {"w", "h"});
    if (!args) return Answer::failure(args.error());
    auto [nw, nh] = *args;
    auto rect = window_rect(host_, call.label);
    if (!rect) return Answer::failure(rect.error());
    const auto [x, y, w, h] = *rect;
    // Keeps the centre: going from 200 to 300 wide at x 100 moves the left edge to 50. The
    // widening to 64 bits lets the difference be negative.
    return place(call.label, rect_at(x + half(int64_t{w} - nw), y + half(int64_t{h} - nh), nw, nh));
}

Answer PinGeometry::swap_axes(const Call& call) {
    auto rect = window_rect(host_, call.label);
    if (!rect) return Answer::failure(rect.error());
    const auto [x, y, w, h] = *rect;
    // Turns the window about its centre; a second turn brings back the same corner because half is
    // symmetric.
    return place(call.label, rect_at(x + half(int64_t{w} - h), y + half(int64_t{h} - w), h, w));
}

Answer PinGeometry::toggle_thumbnail(const Call& call) {
    // Held across the window operations so two toggles cannot interleave their read and write.
    auto thumbnails = session_.thumbnails.lock();
    if (!thumbnails) return Answer::failure(thumbnails.error());
    // An entry means the pin is a thumbnail now. Taking it out ends that state, and the window
    // returns to its former place even if the thumbnail was dragged elsewhere.
    if (auto saved = (*thumbnails)->extract(call.label)) return place(call.label, saved.mapped());

    auto rect = window_rect(host_, call.label);
    if (!rect) return Answer::failure(rect.error());
    const auto [x, y, w, h] = *rect;
    const uint32_t longest = std::max(w, h);
    Rect small = *rect;
    if (longest > kThumbnailSide) {
        // The longer side becomes 160 and the other follows, but never below one pixel: 1600 by 4
        // would round to 160 by 0 and becomes 160 by 1.
        small.w = std::max<uint32_t>(1, round_saturated<uint32_t>(static_cast<double>(w) * kThumbnailSide / longest));
        small.h = std::max<uint32_t>(1, round_saturated<uint32_t>(static_cast<double>(h) * kThumbnailSide / longest));
    }
    // The entry is written only after the window has been placed, so a failed shrink does not
    // leave the pin marked as a thumbnail. A pin already small enough keeps its size but still
    // gets an entry.
    if (auto placed = place_window(host_, call.label, small); !placed) return Answer::failure(placed.error());
    (**thumbnails)[call.label] = *rect;
    return Answer::null();
}

}  // namespace veltrox
