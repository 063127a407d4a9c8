/*
 * Produces PNG file bytes from a binary command's body, which holds either a PNG or raw pixels, or
 * else names a box to cut out of a raw capture. Sizes are parsed as regions, with x as the width
 * and y as the height.
 */
#include "core/picture_body.h"

#include <algorithm>

#include "base/raw_capture.h"
#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "core/region_header.h"

namespace veltrox {

Result<Bytes> picture_png(const RawBody& body) {
    auto size_header = body.headers.find(kRgbaSizeHeader);
    if (size_header == body.headers.end()) {
        if (auto decoded = decode_png(body.bytes); !decoded) return fail(decoded.error());
        return body.bytes;
    }
    // Same grammar as the region header; a side must be positive and within what the decoder takes back.
    const PngLimits limits;
    auto size = parse_region(size_header->second);
    // The signs are checked before the casts, as a negative side would turn into a huge unsigned
    // one; the area is multiplied in 64 bits so it cannot wrap.
    if (!size || size->x <= 0 || size->y <= 0 || static_cast<uint32_t>(size->x) > limits.max_side ||
        static_cast<uint32_t>(size->y) > limits.max_side ||
        uint64_t(size->x) * uint64_t(size->y) > limits.max_pixels)
        return fail(kBadRgbaSizeText);
    return encode_png(RgbaPixels{static_cast<uint32_t>(size->x), static_cast<uint32_t>(size->y), body.bytes});
}

bool names_frozen_box(const RawBody& body) { return body.headers.contains(kFrozenSizeHeader); }

Result<Bytes> frozen_box_png(const RawBody& body, const Bytes& raw_capture) {
    // `at` throws when the header is absent, so names_frozen_box must have been true for this
    // body.
    auto size = parse_region(body.headers.at(kFrozenSizeHeader));
    if (!size || size->x <= 0 || size->y <= 0) return fail(kBadRgbaSizeText);
    auto at = region_of(body);
    if (!at) return fail(kNoRegionText);
    auto capture = raw_capture_size(raw_capture);
    if (!capture) return fail(capture.error());
    const int64_t x = at->x, y = at->y, w = size->x, h = size->y;
    if (x < 0 || y < 0 || x + w > capture->width || y + h > capture->height) return fail(kBoxOutsideCaptureText);

    const size_t row = static_cast<size_t>(capture->width) * 4;
    const uint8_t* top = raw_capture.data() + kRawCaptureHeader + static_cast<size_t>(y) * row;
    const size_t box_row = static_cast<size_t>(w) * 4;
    RgbaPixels box{static_cast<uint32_t>(w), static_cast<uint32_t>(h), {top, box_row * static_cast<size_t>(h)}};
    // Whole rows already lie one after another; a narrower box is gathered first.
    Bytes gathered;
    // Equal row lengths mean the box spans the full width, and the bounds check then forces x to
    // 0, so `top` is already its first pixel. In a capture 1920 wide, a box 100 wide copies 400 of
    // each 7680-byte row.
    if (box_row != row) {
        gathered.resize(box_row * static_cast<size_t>(h));
        for (int64_t r = 0; r < h; ++r)
            std::copy_n(top + static_cast<size_t>(r) * row + static_cast<size_t>(x) * 4, box_row,
                        gathered.data() + static_cast<size_t>(r) * box_row);
        box.rgba = gathered;
    }
    return encode_png(box);
}

}  // namespace veltrox
