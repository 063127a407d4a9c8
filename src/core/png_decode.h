#pragma once
#include <cstdint>
#include <span>

#include "base/image.h"
#include "base/result.h"

namespace veltrox {

// Refused before any pixel memory is allocated. A side of 65535 leaves room for
// stitched scroll captures, which grow past 40000 rows.
struct PngLimits {
    uint32_t max_side = 65535;
    uint64_t max_pixels = uint64_t{512} << 20;
};

enum class PngFilter { none, sub, up, average, paeth, adaptive };

// SUB with zlib level 1 encoded desktop captures fastest at a size close to the slower settings.
struct PngEncodeOptions {
    PngFilter filter = PngFilter::sub;
    int zlib_level = 1;
    bool rle_strategy = false;
};

// Any colour type and bit depth the decoder accepts, as 8-bit RGBA; gamma and colour
// chunks are ignored, as browsers' canvases do for untagged images.
Result<RgbaImage> decode_png(std::span<const uint8_t> png, const PngLimits& limits = {});

// 8-bit RGBA (colour type 6), not interlaced.
Result<Bytes> encode_png(const RgbaImage& image, const PngEncodeOptions& options = {});

// RGB bytes: each of R, G, B becomes (255 × (255 − A) + C × A) / 255, truncated.
Bytes flatten_onto_white(const RgbaImage& image);

// Baseline JFIF, standard tables scaled by `quality` (1 to 100), the image flattened onto white.
Result<Bytes> encode_jpeg(const RgbaImage& image, int quality);

}  // namespace veltrox
