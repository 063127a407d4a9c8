#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "base/result.h"

namespace veltrox {

inline constexpr const char* kJpgQualityText = "JPG 품질은 1~100 사이여야 합니다";

enum class ImageFormat { png, jpg };

// "png" or "jpg": the settings text and the file extension alike.
std::string_view image_format_text(ImageFormat format);
std::optional<ImageFormat> image_format_from_text(std::string_view text);

Status validate_jpg_quality(uint8_t quality);

// PNG bytes copied unchanged for png; decoded, flattened onto white and re-encoded for jpg.
Result<Bytes> encode_for_save(std::span<const uint8_t> png, ImageFormat format, uint8_t quality);
ImageFormat format_from_extension(const std::filesystem::path& chosen, ImageFormat fallback);

}  // namespace veltrox
