#pragma once
#include <string>

#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "platform/clipboard.h"

namespace veltrox {

class FakeClipboard final : public Clipboard {
public:
    std::optional<RgbaImage> image;
    std::optional<Bytes> png;  // the exact bytes of the last write_png
    std::string text;
    std::string fail_with;
    std::string read_fails_with;
    // What another owner offers; without it a read gets back what was last written, as PNG.
    std::optional<ClipboardImage> offered;
    // What the toolkit's decoder makes of a non-PNG image, and the limits it was held to.
    Result<RgbaImage> foreign_pixels = fail("no decoder for this type");
    std::optional<PixelLimits> foreign_limits;
    uint64_t read_max_bytes = 0;

    Status write_text(const std::string& t) override {
        if (!fail_with.empty()) return fail(fail_with);
        text = t;
        return {};
    }
    Status write_image(RgbaImage i) override {
        if (!fail_with.empty()) return fail(fail_with);
        image = std::move(i);
        png.reset();
        return {};
    }
    Status write_png(Bytes p) override {
        if (!fail_with.empty()) return fail(fail_with);
        auto decoded = decode_png(p);
        if (!decoded) return fail(decoded.error());
        image = std::move(*decoded);
        png = std::move(p);
        return {};
    }
    // The byte limit is applied while reading, as the real reader does.
    Result<std::optional<ClipboardImage>> read_image(uint64_t max_bytes) override {
        read_max_bytes = max_bytes;
        if (!read_fails_with.empty()) return fail(read_fails_with);
        std::optional<ClipboardImage> read = offered;
        if (!read && png) read = ClipboardImage{kPngMimeType, *png};
        if (!read && image) {
            auto encoded = encode_png(*image);
            if (!encoded) return fail(encoded.error());
            read = ClipboardImage{kPngMimeType, std::move(*encoded)};
        }
        if (read && read->bytes.size() > max_bytes) read = ClipboardImage{read->type, {}, true};
        return read;
    }
    Result<RgbaImage> decode_image(const ClipboardImage&, const PixelLimits& limits) override {
        foreign_limits = limits;
        return foreign_pixels;
    }
};

}  // namespace veltrox
