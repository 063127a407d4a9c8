#pragma once
#include <windows.h>

#include <variant>

#include "platform/clipboard.h"
#include "windows/win32_ui_thread.h"

namespace veltrox {

// The Windows clipboard: text as CF_UNICODETEXT, images as CF_DIBV5 and the registered "PNG" format.
// A window of the UI thread owns what we put there. Only the PNG a caller hands over goes there at
// once; every other form is made when a reader asks for it (or when the window closes), so a copied
// 4K picture costs neither a decode nor a second full-size bitmap until someone wants one.
class Win32Clipboard final : public Clipboard {
public:
    // Made on the UI thread, or while its loop runs.
    explicit Win32Clipboard(Win32UiThread& ui);
    ~Win32Clipboard() override;
    Win32Clipboard(const Win32Clipboard&) = delete;
    Win32Clipboard& operator=(const Win32Clipboard&) = delete;

    Status write_text(const std::string& text) override;
    Status write_image(RgbaImage image) override;
    Status write_png(Bytes png) override;
    // "PNG" as "image/png", else "CF_DIBV5", else "CF_DIB", each as the owner's bytes.
    Result<std::optional<ClipboardImage>> read_image(uint64_t max_bytes) override;
    // A packed DIB of the types above.
    Result<RgbaImage> decode_image(const ClipboardImage& image, const PixelLimits& limits) override;

private:
    // What the formats not yet on the clipboard are made from; touched only on the UI thread.
    using Source = std::variant<std::monostate, Bytes, RgbaImage>;

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    Status offer(Source source);
    void render(UINT format);
    void render_all();

    Win32UiThread& ui_;
    HWND window_ = nullptr;
    UINT png_format_ = 0;
    Source source_;
    bool dib_pending_ = false;
    bool png_pending_ = false;
};

}  // namespace veltrox
