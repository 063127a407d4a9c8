#pragma once
#include <string>

#include "core/png_decode.h"
#include "platform/clipboard.h"

namespace veltrox {

class FakeClipboard final : public Clipboard {
public:
    std::optional<RgbaImage> image;
    std::optional<Bytes> png;  // the exact bytes of the last write_png
    std::string text;
    std::string fail_with;
    std::string read_fails_with;

    Status write_text(const std::string& t) override {
        if (!fail_with.empty()) return fail(fail_with);
        text = t;
        return {};
    }
    Status write_image(RgbaImage i) override {
        if (!fail_with.empty()) return fail(fail_with);
        image = std::move(i);
        return {};
    }
    // Read back as pixels, as a real clipboard serves its image.
    Status write_png(Bytes p) override {
        if (!fail_with.empty()) return fail(fail_with);
        auto decoded = decode_png(p);
        if (!decoded) return fail(decoded.error());
        image = std::move(*decoded);
        png = std::move(p);
        return {};
    }
    Result<std::optional<RgbaImage>> read_image() override {
        if (!read_fails_with.empty()) return fail(read_fails_with);
        return image;
    }
};

}  // namespace veltrox
