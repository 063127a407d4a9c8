#include "windows/gdi_grab.h"

#include <windows.h>

#include "base/raw_capture.h"
#include "windows/win32_error_text.h"
#include "windows/win32_monitors.h"

namespace veltrox {

namespace {

// Device contexts and the bitmap of one grab, released whatever happens.
struct GrabObjects {
    HDC screen = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    // The order matters: GDI will not delete a bitmap that is still selected into a context, so
    // the old object goes back first. The null checks let a half-finished grab be cleaned up too.
    ~GrabObjects() {
        if (previous) SelectObject(memory, previous);
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        if (screen) ReleaseDC(nullptr, screen);
    }
};

// BGRA in place to RGBA; GDI leaves alpha 0, which is opaque here.
void to_rgba(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        std::swap(pixels[0], pixels[2]);
        if (pixels[3] == 0) pixels[3] = 255;
    }
}

}  // namespace

Result<std::vector<GrabMonitor>> GdiScreenGrab::monitors() {
    auto monitors = enumerate_monitors();
    if (!monitors) return fail(monitors.error());
    std::vector<GrabMonitor> found;
    for (const auto& m : *monitors) found.push_back({m.rect.x, m.rect.y, m.rect.w, m.rect.h, static_cast<float>(m.scale)});
    return found;
}

Result<Bytes> GdiScreenGrab::grab(const Rect& global) {
    // GDI takes signed int sizes, so anything above 0x7FFFFFFF would turn negative in the casts
    // below.
    if (global.w == 0 || global.h == 0 || global.w > 0x7FFFFFFF || global.h > 0x7FFFFFFF)
        return fail("화면 데이터 크기가 맞지 않습니다");
    const int width = static_cast<int>(global.w), height = static_cast<int>(global.h);
    GrabObjects objects;
    // The desktop window's context spans the whole virtual screen, the primary monitor at (0, 0).
    objects.screen = GetDC(nullptr);
    if (!objects.screen) return fail(win32_error_text("GetDC"));
    objects.memory = CreateCompatibleDC(objects.screen);
    if (!objects.memory) return fail(win32_error_text("CreateCompatibleDC"));
    objects.bitmap = CreateCompatibleBitmap(objects.screen, width, height);
    if (!objects.bitmap) return fail(win32_error_text("CreateCompatibleBitmap"));
    objects.previous = SelectObject(objects.memory, objects.bitmap);
    if (!BitBlt(objects.memory, 0, 0, width, height, objects.screen, global.x, global.y, SRCCOPY))
        return fail(win32_error_text("BitBlt"));
    // GetDIBits requires that the bitmap is not selected into a context. Clearing the field
    // afterwards keeps the destructor from selecting again.
    SelectObject(objects.memory, objects.previous);
    objects.previous = nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Straight into the buffer that becomes the capture payload: one transfer, one conversion pass.
    Bytes bytes = make_raw_capture(global.w, global.h);
    uint8_t* pixels = bytes.data() + kRawCaptureHeader;
    // The return value is the number of rows copied, so a partial copy counts as a failure. Rows
    // of 4-byte pixels need no padding and lie back to back.
    if (GetDIBits(objects.memory, objects.bitmap, 0, global.h, pixels, &info, DIB_RGB_COLORS) != height)
        return fail(win32_error_text("GetDIBits"));
    to_rgba(pixels, static_cast<size_t>(global.w) * global.h);
    return bytes;
}

}  // namespace veltrox
