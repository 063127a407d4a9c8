#include <cstdint>
#include <span>

#include "core/png_decode.h"
#include "core/png_encode.h"
#include "fuzz_check.h"

using namespace veltrox;

// Small limits, so a lying header cannot make one run allocate gigabytes.
constexpr PngLimits kLimits{.max_side = 2048, .max_pixels = uint64_t{1} << 20};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = decode_png(std::span(data, size), kLimits);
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
