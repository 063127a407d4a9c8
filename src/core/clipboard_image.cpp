/*
 * Turns a clipboard image into RGBA pixels or a Korean error message. Images flagged as too large
 * and empty ones are refused before decoding; PNG then goes to decode_png, and other types to the
 * clipboard's decoder, whose result passes check_pixels.
 */
#include "core/clipboard_image.h"

namespace veltrox {

namespace {

std::string unreadable(const ClipboardImage& image, const std::string& why) {
    return "클립보드 이미지를 읽을 수 없습니다 (" + image.type + "): " + why;
}

// The other decoder is not ours, so what it hands back is checked as any input would be.
Status check_pixels(const RgbaImage& pixels, const PngLimits& limits) {
    // Widening to 64 bits matters: 65536 x 65536 would wrap to 0 in 32-bit arithmetic and pass the
    // limit.
    if (pixels.width > limits.max_side || pixels.height > limits.max_side ||
        uint64_t{pixels.width} * pixels.height > limits.max_pixels)
        return fail(image_too_large_text(pixels.width, pixels.height));
    // Four bytes per pixel, so a 2 x 3 image must carry exactly 24.
    if (pixels.width == 0 || pixels.height == 0 || uint64_t{pixels.width} * pixels.height * 4 != pixels.rgba.size())
        return fail(kBadImageFormatText);
    return {};
}

}  // namespace

Result<RgbaImage> clipboard_pixels(Clipboard& clipboard, const ClipboardImage& image, const PngLimits& limits) {
    // Tested before emptiness, so a flagged image without bytes is reported as too large.
    if (image.over_limit)
        return fail("클립보드 이미지가 너무 큽니다: " + std::to_string(kClipboardImageMaxBytes >> 20) + " MB를 넘습니다");
    if (image.bytes.empty()) return fail("클립보드 이미지가 비어 있습니다 (" + image.type + ")");
    if (image.type == kPngMimeType) {
        auto decoded = decode_png({image.bytes.data(), image.bytes.size()}, limits);
        if (!decoded) return fail(unreadable(image, decoded.error()));
        return decoded;
    }
    auto decoded = clipboard.decode_image(image, PixelLimits{limits.max_side, limits.max_pixels});
    if (!decoded) return fail(unreadable(image, decoded.error()));
    if (auto checked = check_pixels(*decoded, limits); !checked) return fail(unreadable(image, checked.error()));
    return decoded;
}

}  // namespace veltrox
