#pragma once
#include <windows.h>

#include <cstdint>
#include <span>

#include "base/image.h"
#include "base/result.h"

namespace veltrox {

struct PngSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size in a PNG's header, without decoding anything; an error when the bytes are no PNG.
Result<PngSize> png_size(std::span<const uint8_t> png);

// The picture as a movable global block holding a bottom-up V5 DIB, decoded straight into it.
Result<HGLOBAL> dib_v5_from_png(std::span<const uint8_t> png);

// The pixels encoded as PNG in a movable global block of exactly its size.
Result<HGLOBAL> png_from_rgba(const RgbaImage& image);

}  // namespace veltrox
