/*
 * Paints a pin's picture into one monitor's raw capture, in place, and reports where it landed.
 * The global rectangle picks the monitor, is shifted to that monitor's origin and clipped to the
 * capture; each pixel left is then copied, blended or skipped by its alpha. All refusals come
 * before the first write, so a refused pin leaves the captures untouched.
 */
#include "core/pin_composite.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/raw_capture.h"
#include "core/geometry.h"

namespace veltrox {

namespace {

// Channel values as fractions of 255, each exactly what the division gives.
const std::array<float, 256>& unit_fractions() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
        return t;
    }();
    return table;
}

// Straight-alpha "over" for a source alpha strictly between 0 and 255. The alpha it would
// produce is not kept: the covered area ends opaque.
void blend_translucent(const uint8_t* s, uint8_t* d) {
    const auto& unit = unit_fractions();
    const float as = unit[s[3]];
    const float ad = unit[d[3]];
    // Over an opaque pixel this is 1 and the result is a plain mix: 200 at alpha 128 over 100
    // gives 150.2, cut to 150.
    const float a = as + ad - as * ad;
    if (a == 0.0f) return;
    for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>((unit[s[c]] * as + unit[d[c]] * ad * (1.0f - as)) / a * 255.0f);
}

}  // namespace

std::optional<PinPlacement> composite_pin(const PinEditInput& edit, const std::vector<Rect>& monitors,
                                          std::vector<Bytes>& captures) {
    auto best = best_monitor(monitors, edit.rect);
    // Monitors and captures share their indices, so a monitor with no capture at its index is
    // refused.
    if (!best || *best >= captures.size()) return std::nullopt;
    Bytes& capture = captures[*best];
    auto image = raw_capture_size(capture);
    const RgbaImage& picture = edit.picture;
    // The loop below steps through the picture by its stated width, so the byte count has to match
    // both sides exactly.
    if (!image || picture.rgba.size() != size_t{picture.width} * picture.height * 4) return std::nullopt;

    const int64_t ox = int64_t{edit.rect.x} - monitors[*best].x;
    const int64_t oy = int64_t{edit.rect.y} - monitors[*best].y;
    const int64_t left = std::max<int64_t>(ox, 0);
    const int64_t top = std::max<int64_t>(oy, 0);
    const int64_t right = std::min<int64_t>(image->width, ox + picture.width);
    const int64_t bottom = std::min<int64_t>(image->height, oy + picture.height);
    if (left >= right || top >= bottom) return std::nullopt;

    const size_t columns = static_cast<size_t>(right - left);
    for (int64_t y = top; y < bottom; ++y) {
        // Clipped parts are skipped in the source: with ox at -30, left is 0 and reading starts at
        // picture column 30.
        const uint8_t* s = picture.rgba.data() + (static_cast<size_t>(y - oy) * picture.width + (left - ox)) * 4;
        uint8_t* d = capture.data() + kRawCaptureHeader + (static_cast<size_t>(y) * image->width + left) * 4;
        for (size_t i = 0; i < columns; ++i, s += 4, d += 4) {
            if (s[3] == 255)
                std::memcpy(d, s, 4);
            else if (s[3] != 0)
                blend_translucent(s, d);
            // Applies to skipped pixels too: they keep the capture's colour but become opaque.
            d[3] = 255;
        }
    }
    return PinPlacement{*best, Rect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                    static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)}};
}

}  // namespace veltrox
