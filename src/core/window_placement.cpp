/*
 * Reads the monitors' rectangles and places a window through two separate host calls, so a failed
 * resize leaves the window already moved.
 */
#include "core/window_placement.h"

namespace veltrox {

Result<std::vector<Rect>> monitor_rects(WindowHost& host) {
    auto monitors = host.monitors();
    if (!monitors) return fail(monitors.error());
    std::vector<Rect> rects;
    for (const Monitor& m : *monitors) rects.push_back(m.rect);
    return rects;
}

Status place_window(WindowHost& host, const std::string& label, const Rect& rect) {
    if (auto moved = host.set_position(label, {rect.x, rect.y}); !moved) return moved;
    return host.set_size(label, {rect.w, rect.h});
}

}  // namespace veltrox
