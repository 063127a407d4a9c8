/*
 * Gives the Windows tests a real window with known pixels and the means to drive its messages. The
 * constructor registers the window class once, creates the window and pumps until the first paint
 * has been handled; procedure then paints from the pixel buffer whenever asked. Windows are served
 * by the thread that made them, so that thread has to keep calling pump_messages or pump_until,
 * and it must also destroy them.
 */
#include "test_window.h"

#include <chrono>

namespace veltrox {

namespace {
constexpr const wchar_t* kPaintedClass = L"VeltroxTestPainted";
}

TestWindow::TestWindow(RECT where, std::vector<uint32_t> pixels, DWORD style, DWORD ex_style, const wchar_t* title,
                       const wchar_t* class_name)
    : width_(where.right - where.left), height_(where.bottom - where.top), pixels_(std::move(pixels)) {
    // A function-local static registers the class a single time, however many windows are made.
    static const ATOM registered = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kPaintedClass;
        return RegisterClassExW(&window_class);
    }();
    (void)registered;
    window_ = CreateWindowExW(ex_style, class_name ? class_name : kPaintedClass, title, style, where.left, where.top,
                              width_, height_, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    // Messages sent during creation come before this pointer is set, so procedure gives them
    // default handling and no observer sees them. A window of another class keeps its own
    // procedure and user data.
    if (!class_name) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (style & WS_VISIBLE) {
        SetWindowPos(window_, HWND_TOPMOST, where.left, where.top, width_, height_, SWP_SHOWWINDOW);
        // Sends the pending paint at once instead of leaving it until the queue is empty.
        UpdateWindow(window_);
    }
    pump_messages();
}

TestWindow::~TestWindow() {
    DestroyWindow(window_);
    pump_messages();
}

LRESULT CALLBACK TestWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->observer) self->observer(message, w, l);
    if (message == WM_PAINT && self) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // With no pixels nothing is drawn, but BeginPaint and EndPaint still validate the area;
        // otherwise WM_PAINT would keep coming.
        if (!self->pixels_.empty()) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = self->width_;
            // A negative height marks the rows as top-down, which matches a buffer whose first row
            // is the top one.
            info.bmiHeader.biHeight = -self->height_;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, 0, 0, self->width_, self->height_, 0, 0, 0, self->height_, self->pixels_.data(),
                              &info, DIB_RGB_COLORS);
        }
        EndPaint(window, &paint);
        // GDI batches its calls, so they are flushed before the paint counts as done.
        GdiFlush();
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, message, w, l);
}

bool pump_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds without any
        // waiting.
        if (std::chrono::steady_clock::now() > give_up) return false;
        // Wakes on input or after 20 ms, so a condition that changes without a message is noticed
        // too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump_messages();
    }
    return true;
}

void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::vector<uint32_t> test_pattern(int width, int height, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With seed 1, x = 2 and y = 1 this gives r = 11, g = 10, b = 17, stored as
            // 0x000B0A11.
            const uint32_t r = (x * 5 + seed) & 0xFF, g = (y * 7 + seed * 3) & 0xFF, b = (x * 3 + y * 11) & 0xFF;
            pixels[static_cast<size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}

}  // namespace veltrox
