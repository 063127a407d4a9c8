#pragma once
#include "linux/ui_thread.h"
#include "platform/clipboard.h"

namespace veltrox {

// The X11 CLIPBOARD through GTK: images as image/png and the toolkit's other
// image targets, text as UTF8_STRING; handed to a clipboard manager when one runs.
// An encoded picture is served as its own bytes; encoding it again for every reader is slow at 4K.
class GtkClipboard final : public Clipboard {
public:
    // Constructed on the UI thread.
    GtkClipboard() = default;
    Status write_text(const std::string& text) override;
    Status write_image(RgbaImage image) override;
    Status write_png(Bytes png) override;
    Result<std::optional<RgbaImage>> read_image() override;

private:
    UiThread ui_;
};

}  // namespace veltrox
