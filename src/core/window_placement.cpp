#include "core/window_placement.h"

namespace veltrox {

Status place_window(WindowHost& host, const std::string& label, const Rect& rect) {
    if (auto moved = host.set_position(label, {rect.x, rect.y}); !moved) return moved;
    return host.set_size(label, {rect.w, rect.h});
}

}  // namespace veltrox
