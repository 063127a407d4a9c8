#include "core/row_signature.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace veltrox {
namespace {

// Scroll bars sit in the rightmost columns; leave them out once the frame is wide enough to spare them.
uint32_t signed_columns(uint32_t width) { return width < 97 ? width : width - 24; }

// Whole little-endian pixels rather than strided bytes, and no aliasing, so the loop vectorises.
void row_brightness(const uint8_t* __restrict pixels, uint16_t* __restrict brightness, uint32_t n) {
    for (uint32_t x = 0; x < n; ++x) {
        uint32_t rgba;
        std::memcpy(&rgba, pixels + 4 * x, 4);
        // 255 × (77 + 150 + 29) fits in 16 bits, and 16-bit lanes multiply without SSE4.
        const auto r = static_cast<uint16_t>(rgba & 0xFF), g = static_cast<uint16_t>(rgba >> 8 & 0xFF),
                   b = static_cast<uint16_t>(rgba >> 16 & 0xFF);
        brightness[x] = static_cast<uint16_t>(static_cast<uint16_t>(77 * r + 150 * g + 29 * b) >> 8);
    }
}

}  // namespace

std::vector<RowSignature> row_signatures(const RgbaImage& frame) {
    const uint32_t n = signed_columns(frame.width);
    const uint32_t c = std::clamp<uint32_t>(n, 1, kMaxSignatureBins);
    // Strip k covers the columns x with ⌊x·c/n⌋ = k: contiguous, and never none as c ≤ n.
    std::array<uint32_t, kMaxSignatureBins + 1> strip_start{};
    for (uint32_t x = 0, k = 0; x < n; ++x)
        while (k < c && uint64_t{x} * c / n >= k) strip_start[k++] = x;
    strip_start[c] = n;

    std::vector<RowSignature> signatures(frame.height);
    std::vector<uint16_t> brightness(n);
    const size_t stride = size_t{frame.width} * 4;
    for (uint32_t y = 0; y < frame.height; ++y) {
        row_brightness(frame.rgba.data() + y * stride, brightness.data(), n);
        RowSignature& signature = signatures[y];
        signature.count = static_cast<uint8_t>(c);
        for (uint32_t k = 0; k < c; ++k) {
            uint32_t sum = 0;
            for (uint32_t x = strip_start[k]; x < strip_start[k + 1]; ++x) sum += brightness[x];
            signature.bins[k] = static_cast<uint8_t>(sum / (strip_start[k + 1] - strip_start[k]));
        }
        // Bins are small integers, so their float sum in any order equals this integer sum.
        uint32_t total = 0;
        uint8_t lowest = 255, highest = 0;
        for (uint32_t k = 0; k < c; ++k) {
            total += signature.bins[k];
            lowest = std::min(lowest, signature.bins[k]);
            highest = std::max(highest, signature.bins[k]);
        }
        signature.mean = static_cast<float>(total) / static_cast<float>(c);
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
