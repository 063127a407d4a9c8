#pragma once
#include <cstddef>
#include <cstdint>

#include "base/bytes.h"

namespace veltrox {

// Where a display server's 32-bit pixels keep their 8-bit channels.
struct PixelLayout {
    int red = 0, green = 0, blue = 0;  // bit shifts within the pixel, read as a 32-bit word
    bool swap_bytes = false;           // the words are stored in the other byte order than ours
};

// A display server's picture: `height` rows of `width` 32-bit pixels, `stride` bytes apart.
struct ServerPixels {
    const uint8_t* data = nullptr;
    size_t stride = 0;
    uint32_t width = 0, height = 0;
    bool bottom_up = false;  // the first row in memory is the bottom one
};

// Into RGBA rows from the top with alpha 255, at `out` (width * height * 4 bytes).
void convert_to_rgba(const ServerPixels& pixels, const PixelLayout& layout, uint8_t* out);

// Zero-filled room for a raw capture, with its header written.
Bytes raw_capture_room(uint32_t width, uint32_t height);

}  // namespace veltrox
