#pragma once
#include <memory>

#include "linux/clipboard_reader.h"
#include "linux/ui_thread.h"
#include "platform/clipboard.h"

namespace veltrox {

// The clipboard through GTK: images as image/png and the toolkit's other image targets, text as
// UTF8_STRING; handed to a clipboard manager when one runs. Other owners' images are read as their
// encoded bytes by the display server's reader, never decoded by the toolkit unchecked.
// An encoded picture is served as its own bytes; encoding it again for every reader is slow at 4K.
class GtkClipboard final : public Clipboard {
public:
    // Constructed on the UI thread.
    explicit GtkClipboard(std::unique_ptr<ClipboardReader> reader);
    Status write_text(const std::string& text) override;
    Status write_image(RgbaImage image) override;
    Status write_png(Bytes png) override;
    Result<std::optional<ClipboardImage>> read_image(uint64_t max_bytes) override;
    // Off the UI thread, through the toolkit's loaders, refusing an over-limit size before the pixels exist.
    Result<RgbaImage> decode_image(const ClipboardImage& image, const PixelLimits& limits) override;

private:
    UiThread ui_;
    std::unique_ptr<ClipboardReader> reader_;
};

}  // namespace veltrox
