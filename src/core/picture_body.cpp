#include "core/picture_body.h"

#include "core/png_decode.h"
#include "core/png_encode.h"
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
    if (!size || size->x <= 0 || size->y <= 0 || static_cast<uint32_t>(size->x) > limits.max_side ||
        static_cast<uint32_t>(size->y) > limits.max_side ||
        uint64_t(size->x) * uint64_t(size->y) > limits.max_pixels)
        return fail(kBadRgbaSizeText);
    return encode_png(RgbaPixels{static_cast<uint32_t>(size->x), static_cast<uint32_t>(size->y), body.bytes});
}

}  // namespace veltrox
