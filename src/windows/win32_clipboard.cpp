#include "windows/win32_clipboard.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include "windows/clipboard_png.h"
#include "windows/dib_image.h"
#include "windows/wide_text.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

constexpr const wchar_t* kClassName = L"veltrox.clipboard";
constexpr const char* kDibV5Type = "CF_DIBV5";
constexpr const char* kDibType = "CF_DIB";
constexpr const char* kCannotOpenText = "클립보드를 열 수 없습니다";
constexpr const char* kNoWindowText = "클립보드를 맡을 창을 만들지 못했습니다";
constexpr const char* kOutOfMemoryText = "메모리가 부족합니다";
// Another program usually holds the clipboard for a moment only.
constexpr ULONGLONG kOpenPatienceMs = 500;

std::string holder_name() {
    HWND holder = GetOpenClipboardWindow();
    DWORD process_id = 0;
    if (!holder || !GetWindowThreadProcessId(holder, &process_id)) return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return {};
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    return named ? narrow(std::filesystem::path(std::wstring(path, length)).filename().wstring()) : std::string();
}

// Closes the clipboard when it goes.
class OpenClipboardScope {
public:
    // `owner` null opens it for reading only.
    static Result<OpenClipboardScope> open(HWND owner) {
        const ULONGLONG give_up = GetTickCount64() + kOpenPatienceMs;
        while (!OpenClipboard(owner)) {
            const DWORD error = GetLastError();
            if (GetTickCount64() >= give_up) {
                const std::string holder = holder_name();
                if (!holder.empty())
                    return fail(std::string(kCannotOpenText) + ": 다른 프로그램이 사용하고 있습니다 (" + holder + ")");
                return fail(win32_error_text(kCannotOpenText, error));
            }
            // Serve what is sent meanwhile: the holder may be waiting for us to render a format.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        return OpenClipboardScope();
    }
    OpenClipboardScope(OpenClipboardScope&& other) noexcept : open_(std::exchange(other.open_, false)) {}
    OpenClipboardScope& operator=(OpenClipboardScope&&) = delete;
    ~OpenClipboardScope() {
        if (open_) CloseClipboard();
    }

private:
    OpenClipboardScope() = default;
    bool open_ = true;
};

HGLOBAL global_copy(const void* data, size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    void* locked = memory ? GlobalLock(memory) : nullptr;
    if (!locked) {
        if (memory) GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(locked, data, size);
    GlobalUnlock(memory);
    return memory;
}

// Lines on the Windows clipboard end in CR LF.
std::string with_crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

Result<HGLOBAL> dib_v5_from_pixels(const RgbaImage& image) {
    const uint64_t size = dib_v5_size(image.width, image.height);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(size));
    auto* locked = memory ? static_cast<uint8_t*>(GlobalLock(memory)) : nullptr;
    if (!locked) {
        if (memory) GlobalFree(memory);
        return fail(kOutOfMemoryText);
    }
    write_dib_v5(image, locked);
    GlobalUnlock(memory);
    return memory;
}

// A promise answers no handle even when it is taken; only the error code tells.
bool promise(UINT format) {
    SetLastError(ERROR_SUCCESS);
    return SetClipboardData(format, nullptr) || GetLastError() == ERROR_SUCCESS;
}

Result<ClipboardImage> copy_out(HANDLE data, const char* type, uint64_t max_bytes) {
    ClipboardImage image;
    image.type = type;
    const SIZE_T size = GlobalSize(data);
    if (size > max_bytes) {
        image.over_limit = true;
        return image;
    }
    const void* locked = GlobalLock(data);
    if (!locked) return fail(win32_error_text("클립보드 이미지를 읽을 수 없습니다"));
    bool copied = true;
    try {
        image.bytes.assign(static_cast<const uint8_t*>(locked), static_cast<const uint8_t*>(locked) + size);
    } catch (const std::bad_alloc&) {
        copied = false;
    }
    GlobalUnlock(data);
    if (!copied) return fail(kOutOfMemoryText);
    return image;
}

}  // namespace

Win32Clipboard::Win32Clipboard(Win32UiThread& ui) : ui_(ui), png_format_(RegisterClipboardFormatW(L"PNG")) {
    window_ = ui_.call([this] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &Win32Clipboard::window_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kClassName;
        RegisterClassExW(&window_class);  // already registered by an earlier instance is fine
        return CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, this);
    });
}

Win32Clipboard::~Win32Clipboard() {
    if (!window_) return;
    // Destroying the owner window first puts every promised format on the clipboard.
    try {
        ui_.call([this] { DestroyWindow(window_); });
    } catch (const std::exception&) {
        // The loop has ended with its thread, and the window went with it.
    }
}

LRESULT CALLBACK Win32Clipboard::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    auto* self = reinterpret_cast<Win32Clipboard*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
        case WM_RENDERFORMAT: self->render(static_cast<UINT>(wparam)); return 0;
        case WM_RENDERALLFORMATS: self->render_all(); return 0;
        case WM_DESTROYCLIPBOARD:
            self->source_ = std::monostate{};
            self->dib_pending_ = self->png_pending_ = false;
            return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

void Win32Clipboard::render(UINT format) {
    Result<HGLOBAL> made = fail("");
    if (format == CF_DIBV5 && dib_pending_) {
        dib_pending_ = false;
        if (auto* png = std::get_if<Bytes>(&source_)) made = dib_v5_from_png(*png);
        if (auto* pixels = std::get_if<RgbaImage>(&source_)) made = dib_v5_from_pixels(*pixels);
    } else if (format == png_format_ && png_pending_) {
        png_pending_ = false;
        if (auto* pixels = std::get_if<RgbaImage>(&source_)) made = png_from_rgba(*pixels);
    } else {
        return;
    }
    if (made && !SetClipboardData(format, *made)) {
        GlobalFree(*made);
        made = fail(win32_error_text());
    }
    // Nobody waits for this but the reader, which just finds no data.
    if (!made) std::fprintf(stderr, "클립보드 이미지를 만들지 못했습니다: %s\n", made.error().c_str());
    if (!dib_pending_ && !png_pending_) source_ = std::monostate{};
}

void Win32Clipboard::render_all() {
    auto opened = OpenClipboardScope::open(window_);
    if (!opened) {
        std::fprintf(stderr, "클립보드 이미지를 만들지 못했습니다: %s\n", opened.error().c_str());
        return;
    }
    if (GetClipboardOwner() != window_) return;
    render(CF_DIBV5);
    render(png_format_);
}

Status Win32Clipboard::offer(Source source) {
    if (!window_) return fail(kNoWindowText);
    auto opened = OpenClipboardScope::open(window_);
    if (!opened) return fail(opened.error());
    // Tells the previous owner, us included, to drop what it kept for rendering.
    if (!EmptyClipboard()) return fail(win32_error_text(kCannotOpenText));
    bool dib = false, png = false;
    if (auto* bytes = std::get_if<Bytes>(&source)) {
        HGLOBAL memory = global_copy(bytes->data(), bytes->size());
        if (!memory) return fail(kOutOfMemoryText);
        if (!SetClipboardData(png_format_, memory)) {
            GlobalFree(memory);
            return fail(win32_error_text("클립보드에 이미지를 넣지 못했습니다"));
        }
        auto size = png_size(*bytes);
        dib = size && dib_v5_size(size->width, size->height) != 0;
    } else {
        dib = png = true;
    }
    // Promised formats: a null handle now, the data on WM_RENDERFORMAT.
    if (png && !promise(png_format_)) return fail(win32_error_text("클립보드에 이미지를 넣지 못했습니다"));
    if (dib && !promise(CF_DIBV5)) return fail(win32_error_text("클립보드에 이미지를 넣지 못했습니다"));
    dib_pending_ = dib;
    png_pending_ = png;
    source_ = dib || png ? std::move(source) : Source{};
    return {};
}

Status Win32Clipboard::write_text(const std::string& text) {
    const std::wstring wide = widen(with_crlf(text));
    HGLOBAL memory = global_copy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    if (!memory) return fail(kOutOfMemoryText);
    return ui_.call([&]() -> Status {
        auto opened = window_ ? OpenClipboardScope::open(window_) : fail(kNoWindowText);
        if (!opened || !EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory)) {
            GlobalFree(memory);
            return fail(opened ? win32_error_text("클립보드에 글을 넣지 못했습니다") : opened.error());
        }
        return {};
    });
}

Status Win32Clipboard::write_image(RgbaImage image) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != uint64_t{image.width} * image.height * 4)
        return fail("클립보드에 넣을 이미지가 올바르지 않습니다");
    if (dib_v5_size(image.width, image.height) == 0) return fail("클립보드에 넣기에는 이미지가 너무 큽니다");
    return ui_.call([&] { return offer(std::move(image)); });
}

Status Win32Clipboard::write_png(Bytes png) {
    if (auto size = png_size(png); !size) return fail("클립보드에 넣을 이미지가 올바르지 않습니다");
    return ui_.call([&] { return offer(std::move(png)); });
}

Result<std::optional<ClipboardImage>> Win32Clipboard::read_image(uint64_t max_bytes) {
    auto opened = OpenClipboardScope::open(nullptr);
    if (!opened) return fail(opened.error());
    const struct {
        UINT format;
        const char* type;
    } preferred[] = {{png_format_, kPngMimeType}, {CF_DIBV5, kDibV5Type}, {CF_DIB, kDibType}};
    for (const auto& [format, type] : preferred) {
        if (!IsClipboardFormatAvailable(format)) continue;
        // Null when the owner could not render it: the next format may still be there.
        HANDLE data = GetClipboardData(format);
        if (!data) continue;
        auto image = copy_out(data, type, max_bytes);
        if (!image) return fail(image.error());
        return std::optional<ClipboardImage>(std::move(*image));
    }
    return std::optional<ClipboardImage>{};
}

Result<RgbaImage> Win32Clipboard::decode_image(const ClipboardImage& image, const PixelLimits& limits) {
    if (image.type != kDibV5Type && image.type != kDibType) return fail("이 이미지 형식은 읽을 수 없습니다");
    return decode_dib(image.bytes, limits);
}

}  // namespace veltrox
