#pragma once
#include <span>

#include "base/image.h"
#include "base/result.h"

namespace veltrox {

enum class PngFilter { none, sub, up, average, paeth, adaptive };

// SUB with zlib level 1 encoded desktop captures fastest at a size close to the slower settings.
struct PngEncodeOptions {
    PngFilter filter = PngFilter::sub;
    int zlib_level = 1;
    bool rle_strategy = false;
};

// Pixels laid out as in RgbaImage, held by someone else; encoding them needs no copy.
struct RgbaPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<const uint8_t> rgba;
};

// 8-bit RGBA (colour type 6), not interlaced.
Result<Bytes> encode_png(RgbaPixels image, const PngEncodeOptions& options = {});
Result<Bytes> encode_png(const RgbaImage& image, const PngEncodeOptions& options = {});

}  // namespace veltrox
