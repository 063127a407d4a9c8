/*
 * Rectangle arithmetic for placing windows and points on monitors. Edges are computed in 64 bits,
 * so a position plus a size cannot overflow.
 */
#include "core/geometry.h"

#include <algorithm>

namespace veltrox {

namespace {
int64_t right(const Rect& r) { return static_cast<int64_t>(r.x) + r.w; }
int64_t bottom(const Rect& r) { return static_cast<int64_t>(r.y) + r.h; }
}  // namespace

uint64_t intersection_area(const Rect& a, const Rect& b) {
    int64_t w = std::min(right(a), right(b)) - std::max<int64_t>(a.x, b.x);
    int64_t h = std::min(bottom(a), bottom(b)) - std::max<int64_t>(a.y, b.y);
    if (w <= 0 || h <= 0) return 0;
    return static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
}

// With the monitor at x 1920, y 0, sized 1920 x 1080, a 400 x 300 window at (1800, 100) has dx
// -120 and dy 100, and the result is x 0, y 100, 280 x 300.
std::optional<Rect> clip_to_monitor(const Rect& window, const Rect& monitor) {
    int64_t dx = static_cast<int64_t>(window.x) - monitor.x;
    int64_t dy = static_cast<int64_t>(window.y) - monitor.y;
    int64_t left = std::max<int64_t>(dx, 0);
    int64_t top = std::max<int64_t>(dy, 0);
    int64_t right_edge = std::min<int64_t>(dx + window.w, monitor.w);
    int64_t bottom_edge = std::min<int64_t>(dy + window.h, monitor.h);
    if (left >= right_edge || top >= bottom_edge) return std::nullopt;
    return Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<uint32_t>(right_edge - left),
                static_cast<uint32_t>(bottom_edge - top)};
}

std::optional<size_t> best_monitor(const std::vector<Rect>& monitors, const Rect& rect) {
    std::optional<size_t> best;
    uint64_t best_area = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        uint64_t area = intersection_area(monitors[i], rect);
        // The area must be positive because best_area starts at 0, and >= alone would accept a
        // monitor that does not overlap.
        if (area > 0 && area >= best_area) {
            best = i;
            best_area = area;
        }
    }
    return best;
}

bool contains(const Rect& r, Point p) {
    // The right and bottom edges are excluded, so a point on the border between two adjoining
    // monitors belongs to just one.
    return r.x <= p.x && p.x < right(r) && r.y <= p.y && p.y < bottom(r);
}

Result<Rect> monitor_at_point(const std::vector<Rect>& monitors, Point at) {
    if (monitors.empty()) return fail(kNoMonitorText);
    for (const Rect& m : monitors)
        if (contains(m, at)) return m;
    return monitors.front();
}

}  // namespace veltrox
