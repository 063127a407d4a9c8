#pragma once
#include <optional>
#include <string>

#include "base/image.h"
#include "base/result.h"

namespace veltrox {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual Status write_text(const std::string& text) = 0;
    virtual Status write_image(const RgbaImage& image) = 0;
    // No image on the clipboard is an empty optional, not an error.
    virtual Result<std::optional<RgbaImage>> read_image() = 0;
};

}  // namespace veltrox
