#include <cstdint>

#include <zlib.h>

#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "fuzz_check.h"

using namespace veltrox;

// Small limits, so a lying header cannot make one run allocate gigabytes.
constexpr PngLimits kLimits{.max_side = 2048, .max_pixels = uint64_t{1} << 20};

namespace {

// Mutated chunks get their CRCs made right, or nearly every input would stop at the first check.
Bytes with_chunk_crcs_fixed(const uint8_t* data, size_t size) {
    Bytes png(data, data + size);
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length =
            uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
        if (length > png.size() - at - 12) break;
        const uint32_t crc = crc32(0, png.data() + at + 4, length + 4);
        for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = decode_png(with_chunk_crcs_fixed(data, size), kLimits);
    if (!image) {
        FUZZ_CHECK(!image.error().empty());
        return 0;
    }
    FUZZ_CHECK(image->width > 0 && image->height > 0);
    FUZZ_CHECK(image->width <= kLimits.max_side && image->height <= kLimits.max_side);
    FUZZ_CHECK(uint64_t{image->width} * image->height <= kLimits.max_pixels);
    FUZZ_CHECK(image->rgba.size() == size_t{image->width} * image->height * 4);
    // Whatever decodes must come back unchanged through our own encoder.
    const auto encoded = encode_png(*image);
    FUZZ_CHECK(encoded.has_value());
    const auto again = decode_png(*encoded, kLimits);
    FUZZ_CHECK(again && again->width == image->width && again->height == image->height && again->rgba == image->rgba);
    return 0;
}
