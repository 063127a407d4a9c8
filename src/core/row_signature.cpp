#include "core/row_signature.h"

#include <algorithm>
#include <cstdlib>

namespace veltrox {
namespace {

// Scroll bars sit in the rightmost columns; leave them out once the frame is wide enough to spare them.
uint32_t signed_columns(uint32_t width) { return width < 97 ? width : width - 24; }

}  // namespace

std::vector<RowSignature> row_signatures(const RgbaImage& frame) {
    const uint32_t n = signed_columns(frame.width);
    const uint32_t c = std::clamp<uint32_t>(n, 1, kMaxSignatureBins);
    // Strip k covers the columns x with ⌊x·c/n⌋ = k, which are contiguous.
    std::array<uint32_t, kMaxSignatureBins + 1> strip_start{};
    for (uint32_t x = 0, k = 0; x < n; ++x)
        while (k < c && uint64_t{x} * c / n >= k) strip_start[k++] = x;
    strip_start[c] = n;

    std::vector<RowSignature> signatures(frame.height);
    std::vector<uint16_t> brightness(n);
    const size_t stride = size_t{frame.width} * 4;
    for (uint32_t y = 0; y < frame.height; ++y) {
        const uint8_t* pixel = frame.rgba.data() + y * stride;
        for (uint32_t x = 0; x < n; ++x)
            brightness[x] = static_cast<uint16_t>(
                (77u * pixel[4 * x] + 150u * pixel[4 * x + 1] + 29u * pixel[4 * x + 2]) >> 8);
        RowSignature& signature = signatures[y];
        signature.count = static_cast<uint8_t>(c);
        float total = 0;
        uint8_t lowest = 255, highest = 0;
        for (uint32_t k = 0; k < c; ++k) {
            uint32_t sum = 0;
            for (uint32_t x = strip_start[k]; x < strip_start[k + 1]; ++x) sum += brightness[x];
            const uint32_t count = strip_start[k + 1] - strip_start[k];
            const auto bin = static_cast<uint8_t>(sum / std::max<uint32_t>(count, 1));
            signature.bins[k] = bin;
            total += static_cast<float>(bin);
            lowest = std::min(lowest, bin);
            highest = std::max(highest, bin);
        }
        signature.mean = total / static_cast<float>(c);
        signature.flat = highest - lowest < 3;
    }
    return signatures;
}

uint32_t row_distance(const RowSignature& a, const RowSignature& b) {
    const size_t bins = std::min(a.count, b.count);
    uint32_t sum = 0;
    for (size_t k = 0; k < bins; ++k) sum += static_cast<uint32_t>(std::abs(int{a.bins[k]} - int{b.bins[k]}));
    return sum;
}

bool rows_match(const RowSignature& a, const RowSignature& b) {
    return row_distance(a, b) <= 6u * std::min(a.count, b.count);
}

}  // namespace veltrox
