#pragma once
#include <optional>
#include <string>

#include "core/result.h"
#include "core/command.h"

namespace veltrox {

// An RGBA image, 8 bits per channel, rows from the top, no padding.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes rgba;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual Status write_text(const std::string& text) = 0;
    virtual Status write_image(const RgbaImage& image) = 0;
    // No image on the clipboard is an empty optional, not an error.
    virtual Result<std::optional<RgbaImage>> read_image() = 0;
};

}  // namespace veltrox
