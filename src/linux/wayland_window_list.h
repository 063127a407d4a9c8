#pragma once
#include "platform/window_list.h"

namespace veltrox {

// Wayland shows a plain client no other client's windows: the overlay offers region selection alone.
class WaylandWindowList final : public WindowList {
public:
    std::vector<Rect> visible_windows() override { return {}; }
};

}  // namespace veltrox
