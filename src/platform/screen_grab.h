#pragma once
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "base/rect.h"
#include "base/result.h"

namespace veltrox {

// A monitor as the grab facility itself sees it, in global physical pixels
// (the primary monitor's top-left is (0, 0)).
struct GrabMonitor {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float scale = 1.0f;
    bool operator==(const GrabMonitor&) const = default;
};

// Reads monitors and pixels straight from the display server.
class ScreenGrab {
public:
    virtual ~ScreenGrab() = default;
    virtual Result<std::vector<GrabMonitor>> monitors() = 0;
    // One pass into the raw capture layout (width, height as u32 LE, then RGBA
    // rows, alpha 255), so the result can be answered as it is.
    virtual Result<Bytes> grab(const Rect& global) = 0;
};

}  // namespace veltrox
