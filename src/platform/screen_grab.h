#pragma once
#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "core/result.h"

namespace veltrox {

// RGBA, 8 bits per channel, rows from the top, no padding.
struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

struct GrabMonitor {
    Rect rect;  // global physical pixels
    bool primary = false;
};

// Reads monitors and pixels straight from the display server.
class ScreenGrab {
public:
    virtual ~ScreenGrab() = default;
    virtual Result<std::vector<GrabMonitor>> monitors() = 0;
    virtual Result<Frame> grab(const Rect& global_rect) = 0;
};

}  // namespace veltrox
