#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "base/image.h"
#include "base/result.h"

namespace veltrox {

// Refused before any pixel memory is allocated. A side of 65535 leaves room for
// stitched scroll captures, which grow past 40000 rows.
struct PngLimits {
    uint32_t max_side = 65535;
    uint64_t max_pixels = uint64_t{512} << 20;
};

// The refusal of a picture whose size is past the limits.
std::string image_too_large_text(uint32_t width, uint32_t height);

// Any colour type and bit depth the decoder accepts, as 8-bit RGBA; gamma and colour
// chunks are ignored, as browsers' canvases do for untagged images.
Result<RgbaImage> decode_png(std::span<const uint8_t> png, const PngLimits& limits = {});

}  // namespace veltrox
