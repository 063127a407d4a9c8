#pragma once
#include <cstdint>

#include "base/image.h"
#include "base/result.h"
#include "codec/png_decode.h"
#include "platform/clipboard.h"

namespace veltrox {

inline constexpr const char* kBadImageFormatText = "이미지 형식이 올바르지 않습니다";

// The most encoded bytes a clipboard image may have; a larger one is refused unread.
inline constexpr uint64_t kClipboardImageMaxBytes = uint64_t{256} << 20;

// The pixels of a clipboard image: PNG through our own decoder, other types through the clipboard's,
// both held to `limits`. Every refusal says why in the user's words.
Result<RgbaImage> clipboard_pixels(Clipboard& clipboard, const ClipboardImage& image, const PngLimits& limits = {});

}  // namespace veltrox
