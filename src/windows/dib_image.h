#pragma once
#include <cstdint>
#include <span>

#include "base/image.h"
#include "base/result.h"
#include "platform/clipboard.h"

namespace veltrox {

// Packed DIBs as the clipboard carries them: the header, any masks or colour table, then the rows.

// Bytes of a 32-bit bottom-up BGRA DIB with a V5 header; 0 when its size does not fit the header's fields.
uint64_t dib_v5_size(uint32_t width, uint32_t height);

// Writes that header into `dib` (dib_v5_size bytes) and answers where its rows begin, the bottom row first.
uint8_t* write_dib_v5_header(uint8_t* dib, uint32_t width, uint32_t height);

// The whole DIB of `image`, straight alpha as the image has it.
void write_dib_v5(const RgbaImage& image, uint8_t* dib);

// 16-, 24- and 32-bit DIBs, plain or with bit fields, either row order; the size is checked against
// `limits` before the pixels are allocated, and every field against the bytes there really are.
Result<RgbaImage> decode_dib(std::span<const uint8_t> dib, const PixelLimits& limits);

}  // namespace veltrox
