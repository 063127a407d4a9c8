/*
 * Converts between image formats and their names, and turns PNG bytes into the bytes to be saved
 * in the chosen format.
 */
#include "core/image_format.h"

#include <algorithm>

#include "codec/jpeg_encode.h"
#include "codec/png_decode.h"
#include "core/utf8_text.h"

namespace veltrox {

std::string_view image_format_text(ImageFormat format) { return format == ImageFormat::jpg ? "jpg" : "png"; }

std::optional<ImageFormat> image_format_from_text(std::string_view text) {
    if (text == "png") return ImageFormat::png;
    if (text == "jpg") return ImageFormat::jpg;
    return std::nullopt;
}

Status validate_jpg_quality(uint8_t quality) {
    if (quality < 1 || quality > 100) return fail(kJpgQualityText);
    return {};
}

Result<Bytes> encode_for_save(std::span<const uint8_t> png, ImageFormat format, uint8_t quality) {
    if (format == ImageFormat::png) return Bytes(png.begin(), png.end());
    auto image = decode_png(png);
    if (!image) return fail(image.error());
    // The range is forced here as well, so a quality that skipped validation still encodes: 0
    // becomes 1 and 255 becomes 100.
    return encode_jpeg(*image, std::clamp<int>(quality, 1, 100));
}

ImageFormat format_from_extension(const std::filesystem::path& chosen, ImageFormat fallback) {
    const std::string name = path_display_text(chosen.filename());
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".png" gives the fallback. Only the
    // last dot counts: "a.png.JPG" is jpg, and "shot." has an empty extension and falls back too.
    if (dot == std::string::npos || dot == 0) return fallback;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == "jpg" || extension == "jpeg") return ImageFormat::jpg;
    if (extension == "png") return ImageFormat::png;
    return fallback;
}

}  // namespace veltrox
