#pragma once
#include <string>
#include <vector>

#include "base/rect.h"
#include "base/result.h"

namespace veltrox {

struct Win32Monitor {
    Rect rect;  // physical pixels of the virtual screen, the primary monitor at (0, 0)
    double scale = 1.0;
    std::string name;  // the display device's name
};

// Every monitor from EnumDisplayMonitors, in its order, which the grab and the window host share.
// The process must be per-monitor DPI aware (the manifest), or the system hands out scaled values.
Result<std::vector<Win32Monitor>> enumerate_monitors();

}  // namespace veltrox
