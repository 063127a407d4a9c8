#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/image.h"
#include "base/result.h"

namespace veltrox {

inline constexpr const char* kPngMimeType = "image/png";

// An image as its owner offers it: the encoded bytes and their MIME type.
struct ClipboardImage {
    std::string type;
    Bytes bytes;
    // The owner offered more than the reader's byte limit; `bytes` then stays empty.
    bool over_limit = false;
};

// Refused before any pixel memory is allocated.
struct PixelLimits {
    uint32_t max_side = 0;
    uint64_t max_pixels = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual Status write_text(const std::string& text) = 0;
    // Takes the pixels over: a large image is never held twice.
    virtual Status write_image(RgbaImage image) = 0;
    // An encoded picture, offered as exactly these bytes; readers of other image types get it converted on request.
    virtual Status write_png(Bytes png) = 0;
    // The owner's PNG, else another image type it offers, never more than `max_bytes` of it. No image on the
    // clipboard is an empty optional, not an error. Called off the UI thread, which it never holds for long.
    virtual Result<std::optional<ClipboardImage>> read_image(uint64_t max_bytes) = 0;
    // The pixels of a non-PNG image from `read_image`; its size is checked against `limits` before decoding.
    virtual Result<RgbaImage> decode_image(const ClipboardImage& image, const PixelLimits& limits) = 0;
};

}  // namespace veltrox
