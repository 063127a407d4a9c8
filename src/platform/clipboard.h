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
    // Takes the pixels over: a large image is never held twice.
    virtual Status write_image(RgbaImage image) = 0;
    // An encoded picture, offered as exactly these bytes; readers of other image types get it converted on request.
    virtual Status write_png(Bytes png) = 0;
    // No image on the clipboard is an empty optional, not an error.
    virtual Result<std::optional<RgbaImage>> read_image() = 0;
};

}  // namespace veltrox
