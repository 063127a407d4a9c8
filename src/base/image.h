#pragma once
#include <cstdint>

#include "base/bytes.h"

namespace veltrox {

// RGBA, 8 bits per channel, not premultiplied, rows from the top, no padding.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes rgba;
};

}  // namespace veltrox
