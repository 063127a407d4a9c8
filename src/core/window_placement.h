#pragma once
#include <string>
#include <vector>

#include "base/rect.h"
#include "platform/window_host.h"

namespace veltrox {

// The window host's monitors as rectangles, in its order.
Result<std::vector<Rect>> monitor_rects(WindowHost& host);

// Position first, then size; the first error stops and is reported.
Status place_window(WindowHost& host, const std::string& label, const Rect& rect);

}  // namespace veltrox
