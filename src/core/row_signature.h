#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/image.h"

namespace veltrox {

inline constexpr size_t kMaxSignatureBins = 96;

// A pixel row reduced to the average brightness of at most 96 vertical strips, so rows can be
// compared in a few dozen bytes whatever the frame's width.
struct RowSignature {
    // Only the first `count` bins are used; the rest stay 0.
    std::array<uint8_t, kMaxSignatureBins> bins{};
    uint8_t count = 0;
    // The bins differ by less than 3: a blank line, which says nothing about movement.
    bool flat = false;
    float mean = 0;
};

// One signature per row; `frame` must be non-empty and hold exactly width × height pixels.
std::vector<RowSignature> row_signatures(const RgbaImage& frame);

// Sum of absolute bin differences over the bins both signatures have.
uint32_t row_distance(const RowSignature& a, const RowSignature& b);

// At most 6 brightness levels apart per strip on average.
bool rows_match(const RowSignature& a, const RowSignature& b);

}  // namespace veltrox
