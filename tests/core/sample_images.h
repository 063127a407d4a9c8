#pragma once
#include <cstddef>
#include <cstdint>

#include "base/image.h"

namespace veltrox {

// Pixels that vary in every channel, so a codec cannot pass by chance.
inline RgbaImage make_image(uint32_t width, uint32_t height) {
    RgbaImage image{width, height, Bytes(size_t{width} * height * 4)};
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>((i * 7919) >> 3);
    return image;
}

}  // namespace veltrox
