/*
 * Checks a clipboard object against the real system clipboard: what it writes is read back through
 * raw Win32 calls, GDI, other processes and, under Wine, an X11 client. The fixture runs a UI
 * thread and builds the clipboard on it, while the test's own thread makes the calls.
 * put_dib_on_clipboard and hold_clipboard play the other program, and their return values tell the
 * parent how they fared. The later tests leave the system clipboard mostly aside and feed
 * hand-built DIB bytes straight to decode_image, good ones first and then broken ones.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_modes.h"
#include "child_process.h"
#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "fakes/temp_dir.h"
#include "windows/wide_text.h"
#include "windows/win32_clipboard.h"

namespace veltrox {

namespace {

// The channel values of the picture the DIB-putting child offers, and the test expects.
uint8_t child_sample(uint32_t x, uint32_t y, int channel) { return static_cast<uint8_t>(x * 41 + y * 23 + channel * 80); }
constexpr uint32_t kChildDibWidth = 5;  // odd, so every row carries padding
constexpr uint32_t kChildDibHeight = 3;

}  // namespace

// As another program would: a 24-bit bottom-up CF_DIB, then gone.
int put_dib_on_clipboard() {
    // DIB rows are padded to a multiple of four bytes: 5 pixels of 3 bytes are 15, and (15 + 3) /
    // 4 * 4 makes 16.
    const uint32_t stride = (kChildDibWidth * 3 + 3) / 4 * 4;
    // The 0xee fill survives only in the padding, so a reader that takes padding for pixels shows
    // a wrong value rather than a harmless zero.
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + stride * kChildDibHeight, 0xee);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = kChildDibWidth;
    header.biHeight = kChildDibHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    std::memcpy(dib.data(), &header, sizeof header);
    // Row y = 0 is the top but is stored last, at byte 40 + 2 * 16 = 72. Each pixel lies blue
    // first, hence channel 2 - c for byte c.
    for (uint32_t y = 0; y < kChildDibHeight; ++y)
        for (uint32_t x = 0; x < kChildDibWidth; ++x)
            for (int c = 0; c < 3; ++c)
                dib[sizeof header + (kChildDibHeight - 1 - y) * stride + x * 3 + c] = child_sample(x, y, 2 - c);
    // SetClipboardData wants movable global memory. Once it succeeds the block belongs to the
    // system, so it is not freed here.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(memory), dib.data(), dib.size());
    GlobalUnlock(memory);
    // 3 means the clipboard could not be opened and 4 that the data was refused; the parent test
    // accepts only 0.
    if (!OpenClipboard(nullptr)) return 3;
    EmptyClipboard();
    const bool set = SetClipboardData(CF_DIB, memory);
    CloseClipboard();
    return set ? 0 : 4;
}

// Keeps the clipboard open under a window of its own until its input closes.
int hold_clipboard() {
    // Opening under a real window lets the system tell who has the clipboard open; the test
    // expects this program's name in the error.
    HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!OpenClipboard(window)) return 3;
    DWORD n = 0;
    // Sent only after the clipboard is open, so a parent that has read the line knows that its own
    // attempts will be refused.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &n, nullptr);
    char buffer[64];
    // ReadFile blocks while the parent keeps the pipe open. What arrives is thrown away; a failed
    // or empty read is the signal to let go.
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {}
    CloseClipboard();
    DestroyWindow(window);
    return 0;
}

namespace {

using namespace std::chrono_literals;

// Evaluates `status` once and ends the calling function on failure, so it fits only functions
// returning void. The do-while makes it a single statement, usable as the body of a loop without
// braces.
#define ASSERT_OK(status)                        \
    do {                                         \
        auto done = (status);                    \
        ASSERT_TRUE(done) << done.error();       \
    } while (false)

// The first number bounds one side, the second (536870912) the picture as a whole: 100000×1 breaks
// the first, 40000×40000 the second, as the header cases below expect.
const PixelLimits kLimits{65535, uint64_t{512} << 20};

// The app's UI thread, here on a thread of its own so the test's thread calls in as the core's workers do.
class UiThreadRunner {
public:
    // The UI object lives on the new thread's stack, so its address is handed over through a
    // promise. The constructor blocks until it arrives, which also keeps `made` alive while the
    // thread refers to it.
    UiThreadRunner() {
        std::promise<Win32UiThread*> made;
        auto ready = made.get_future();
        thread_ = std::thread([&made] {
            Win32UiThread ui;
            made.set_value(&ui);
            ui.run();
        });
        ui_ = ready.get();
    }
    // quit has to come first, because the join waits for run() to return. Destroying a std::thread
    // that is still joinable would end the whole program.
    ~UiThreadRunner() {
        ui_->quit(0);
        thread_.join();
    }
    Win32UiThread& ui() { return *ui_; }

private:
    std::thread thread_;
    // Valid only while run() is going; the object it points to dies with the thread's function.
    Win32UiThread* ui_ = nullptr;
};

// Polls `done` until it holds; false when it still does not after ten seconds.
bool wait_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    // The condition is tried before any sleep, so one that already holds costs nothing. The time
    // is looked at only between tries, so a slow `done` can run past the ten seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A picture in which no two nearby pixels agree and alpha takes every value, 0 and 255 included.
RgbaImage pattern(uint32_t width, uint32_t height) {
    // Widening the first factor to size_t makes the whole product size_t rather than 32-bit
    // arithmetic.
    RgbaImage image{width, height, Bytes(size_t{width} * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.rgba.data() + (size_t{y} * width + x) * 4;
            p[0] = static_cast<uint8_t>(x * 37 + y * 3);
            p[1] = static_cast<uint8_t>(y * 91 + x);
            p[2] = static_cast<uint8_t>((x ^ y) * 13 + 7);
            // Alpha is the pixel's index modulo 256: a 61×37 picture has 2257 pixels and runs
            // through all 256 values, while 13×11 ends at 142.
            p[3] = static_cast<uint8_t>(x + y * width);
        }
    return image;
}

// A function that returns a value cannot use ASSERT, so a failed encoding is recorded as a test
// failure and the caller goes on with empty bytes.
Bytes png_of(const RgbaImage& image) {
    auto png = encode_png(image);
    EXPECT_TRUE(png) << png.error();
    return png ? *png : Bytes{};
}

// The raw bytes of one format as any reader of the clipboard gets them; nullopt when it is absent.
std::optional<Bytes> clipboard_bytes(UINT format) {
    // One opener at a time can have the clipboard, so a refusal is retried. Giving up also yields
    // nullopt, the same answer as for an absent format.
    if (!wait_until([] { return OpenClipboard(nullptr) != FALSE; })) return std::nullopt;
    std::optional<Bytes> bytes;
    // For a format that was only promised, this call makes the owner produce the data. The handle
    // stays the clipboard's: it is copied before CloseClipboard and never freed here.
    if (HANDLE data = GetClipboardData(format)) {
        const auto* locked = static_cast<const uint8_t*>(GlobalLock(data));
        // GlobalSize may report more than was asked for at allocation, so the copy can carry extra
        // bytes at its end. Callers must allow for them.
        if (locked) bytes = Bytes(locked, locked + GlobalSize(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return bytes;
}

// GDI's own reading of a packed DIB, as RGB rows from the top: tells whether it stands the right way up.
std::vector<uint32_t> gdi_rgb(const Bytes& dib, uint32_t width, uint32_t height) {
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const auto* header = &info->bmiHeader;
    // Pixels follow the header and its colour table of 4 bytes an entry. A 40-byte header with bit
    // fields has three masks after it, so pixels start at 52; a 124-byte V5 header holds its masks
    // inside, so they start at 124.
    size_t bits_at = header->biSize + header->biClrUsed * 4;
    if (header->biSize == sizeof(BITMAPINFOHEADER) && header->biCompression == BI_BITFIELDS) bits_at += 12;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, header, CBM_INIT, dib.data() + bits_at, info, DIB_RGB_COLORS);
    BITMAPINFO top_down{};
    top_down.bmiHeader.biSize = sizeof top_down.bmiHeader;
    top_down.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height asks for the top row first, whatever the order in the source, so a picture
    // stored upside down shows up as a mismatch.
    top_down.bmiHeader.biHeight = -static_cast<LONG>(height);
    top_down.bmiHeader.biPlanes = 1;
    top_down.bmiHeader.biBitCount = 32;
    top_down.bmiHeader.biCompression = BI_RGB;
    // 32-bit rows need no padding, so one element per pixel is exactly what GetDIBits fills.
    std::vector<uint32_t> pixels(size_t{width} * height);
    GetDIBits(screen, bitmap, 0, height, pixels.data(), &top_down, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    // The top byte of a plain 32-bit pixel has no defined meaning and is dropped; alpha has to be
    // checked by other means.
    for (uint32_t& p : pixels) p &= 0xffffff;
    return pixels;
}

// Packs pixels the way gdi_rgb returns them, so the two vectors compare directly: 9, 8, 7, 255
// becomes 0x090807 and alpha is left out.
std::vector<uint32_t> rgb_of(const RgbaImage& image) {
    std::vector<uint32_t> rgb;
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        rgb.push_back(uint32_t{image.rgba[i]} << 16 | uint32_t{image.rgba[i + 1]} << 8 | image.rgba[i + 2]);
    return rgb;
}

// The test with the clipboard held elsewhere expects this file name in the error, since the
// holding child is the same executable.
std::filesystem::path this_program() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Wine runs a Linux program handed to CreateProcess, but gives it none of our pipes and no handle to
// wait on: its output and exit status come back through files in a folder both sides see.
class UnixCommand {
public:
    std::string unix_path(const std::filesystem::path& path) {
        using ToUnix = char*(CDECL*)(const wchar_t*);
        // Wine's kernel32 exports this function and Windows' own does not; without it the path
        // comes back empty.
        FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
        ToUnix to_unix;
        std::memcpy(&to_unix, &found, sizeof to_unix);
        if (!to_unix) return {};
        char* unix_name = to_unix(path.wstring().c_str());
        std::string name = unix_name ? unix_name : "";
        // The name was allocated on the process heap for the caller to free, so it is released
        // once the std::string has its copy.
        HeapFree(GetProcessHeap(), 0, unix_name);
        return name;
    }

    // Runs `command` in /bin/sh with its standard output kept; nullopt when it failed or never ended.
    std::optional<Bytes> output(const std::string& command) {
        // Both names carry the same run number, which rises afterwards. An old status file can
        // therefore never pass for the end of a later command.
        const std::filesystem::path out = folder_.path() / ("out" + std::to_string(runs_));
        const std::filesystem::path status = folder_.path() / ("status" + std::to_string(runs_++));
        // The exit code goes into a ".part" file that is then renamed, so once the status file
        // exists it is complete, and so is the output written before it. Polling for a file
        // written in place could catch it empty.
        const std::string script = "(" + command + ") >'" + unix_path(out) + "' 2>/dev/null; echo $? >'" +
                                   unix_path(status) + ".part'; mv '" + unix_path(status) + ".part' '" +
                                   unix_path(status) + "'";
        // The script is passed as one double-quoted argument, so `command` must not contain double
        // quotes; paths inside it are in single quotes.
        std::wstring line = L"/bin/sh -c \"" + widen(script) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into its command line, so it gets the string's own mutable
        // buffer.
        if (!CreateProcessW(L"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return std::nullopt;
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        if (!wait_until([&] { return std::filesystem::exists(status); })) return std::nullopt;
        std::ifstream status_file(status);
        // Stays -1, and so counts as failure, when the status file cannot be opened or is empty.
        int code = -1;
        status_file >> code;
        if (code != 0) return std::nullopt;
        std::ifstream file(out, std::ios::binary);
        // Stream-buffer iterators skip no whitespace and binary mode translates no line ends, so
        // PNG bytes come through unchanged.
        return Bytes(std::istreambuf_iterator<char>(file), {});
    }

private:
    TempDir folder_;
    int runs_ = 0;
};

// Every test owns the clipboard through a UI thread, as the app does.
class Win32ClipboardTest : public testing::Test {
protected:
    UiThreadRunner ui_thread;
    // Declared after the UI thread it is built on, so it is also destroyed first, while that
    // thread still runs. Being optional, it can be closed early by a test.
    std::optional<Win32Clipboard> clipboard{std::in_place, ui_thread.ui()};
    // Registering a name gives the same number in every process of the session, so this is the id
    // other programs use too.
    const UINT png_format = RegisterClipboardFormatW(L"PNG");
};

TEST_F(Win32ClipboardTest, TextGoesOnAsUnicodeWithWindowsLineEndsAndReplacesAnImage) {
    const RgbaImage picture = pattern(4, 4);
    ASSERT_OK(clipboard->write_image(picture));
    // Holds one bare \n and one \r\n: the first must gain a \r and the second must not gain
    // another. The emoji takes two UTF-16 units, so surrogate pairs are covered as well.
    const std::string text = "한국어 글자 ✓\n둘째 줄\r\n셋째 줄 😀";
    ASSERT_OK(clipboard->write_text(text));
    auto stored = clipboard_bytes(CF_UNICODETEXT);
    ASSERT_TRUE(stored);
    // The stored bytes include the terminating zero and perhaps slack after it; going through
    // c_str() below stops at the terminator.
    const std::wstring wide(reinterpret_cast<const wchar_t*>(stored->data()), stored->size() / sizeof(wchar_t));
    EXPECT_EQ(narrow(wide.c_str()), "한국어 글자 ✓\r\n둘째 줄\r\n셋째 줄 😀");
    // The answer has two layers: a failed read is an error, while a clipboard without an image is
    // a success holding nothing.
    auto image = clipboard->read_image(1 << 20);
    ASSERT_TRUE(image) << image.error();
    EXPECT_FALSE(*image) << "an image is still there: " << (*image)->type;
}

TEST_F(Win32ClipboardTest, AnImageReadsBackPixelForPixelInEachFormatFromPixelsOrPng) {
    const RgbaImage picture = pattern(61, 37);
    for (const bool from_png : {false, true}) {
        SCOPED_TRACE(from_png ? "written as PNG" : "written as pixels");
        // Twice: the second owner must not lose what it offers to the first one's goodbye.
        for (int round = 0; round < 2; ++round)
            ASSERT_OK(from_png ? clipboard->write_png(png_of(picture)) : clipboard->write_image(picture));

        // The limit of 1048576 bytes is far above this picture, whose raw pixels take 61 * 37 * 4
        // = 9028.
        auto read = clipboard->read_image(1 << 20);
        ASSERT_TRUE(read) << read.error();
        ASSERT_TRUE(*read);
        EXPECT_EQ((*read)->type, kPngMimeType);
        // Pixels are compared rather than bytes, because a picture written as pixels has no given
        // PNG to match.
        auto from_png_format = decode_png((*read)->bytes);
        ASSERT_TRUE(from_png_format) << from_png_format.error();
        EXPECT_TRUE(from_png_format->rgba == picture.rgba);

        auto dib = clipboard_bytes(CF_DIBV5);
        ASSERT_TRUE(dib);
        auto from_dib = clipboard->decode_image({"CF_DIBV5", *dib}, kLimits);
        ASSERT_TRUE(from_dib) << from_dib.error();
        EXPECT_EQ(from_dib->width, picture.width);
        EXPECT_EQ(from_dib->height, picture.height);
        EXPECT_TRUE(from_dib->rgba == picture.rgba);
        // decode_image alone could share a mistake with the writer, such as a flipped row order,
        // and hide it; GDI reads the same bytes independently.
        EXPECT_EQ(gdi_rgb(*dib, picture.width, picture.height), rgb_of(picture)) << "GDI reads it otherwise";

        // What most programs read, made by the system from ours.
        auto plain_dib = clipboard_bytes(CF_DIB);
        ASSERT_TRUE(plain_dib);
        EXPECT_EQ(gdi_rgb(*plain_dib, picture.width, picture.height), rgb_of(picture));
    }
}

TEST_F(Win32ClipboardTest, PngBytesAreOfferedExactlyAsGivenAndHeldToTheByteLimit) {
    Bytes png = png_of(pattern(9, 7));
    // A chunk no decoder keeps: only a byte-exact copy brings it back.
    const uint8_t text_chunk[] = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0x13, 0x52, 0x84, 0x41};
    // 33 is the end of the header chunk: 8 bytes of signature, then 4 of length, 4 of type, 13 of
    // data and 4 of checksum. Ancillary chunks may stand right after it.
    png.insert(png.begin() + 33, std::begin(text_chunk), std::end(text_chunk));
    ASSERT_OK(clipboard->write_png(png));

    // A limit equal to the size still lets the whole picture through.
    auto whole = clipboard->read_image(png.size());
    ASSERT_TRUE(whole && *whole) << (whole ? "no image" : whole.error());
    EXPECT_EQ((*whole)->type, kPngMimeType);
    EXPECT_FALSE((*whole)->over_limit);
    EXPECT_TRUE((*whole)->bytes == png);

    // One byte less is no error: the image is reported with its over_limit flag set and no bytes,
    // so a caller can tell it from an empty clipboard.
    auto over = clipboard->read_image(png.size() - 1);
    ASSERT_TRUE(over && *over) << (over ? "no image" : over.error());
    EXPECT_TRUE((*over)->over_limit);
    EXPECT_TRUE((*over)->bytes.empty());
}

TEST_F(Win32ClipboardTest, WhatWasPromisedStaysWhenTheOwnerCloses) {
    const RgbaImage picture = pattern(13, 11);
    ASSERT_OK(clipboard->write_image(picture));
    // Destroys the owner while its UI thread lives on. The reads below have nobody left to ask, so
    // the data must have been handed over by now.
    clipboard.reset();
    auto png = clipboard_bytes(png_format);
    ASSERT_TRUE(png);
    auto from_png = decode_png(*png);
    ASSERT_TRUE(from_png) << from_png.error();
    EXPECT_TRUE(from_png->rgba == picture.rgba);
    auto dib = clipboard_bytes(CF_DIBV5);
    ASSERT_TRUE(dib);
    EXPECT_EQ(gdi_rgb(*dib, picture.width, picture.height), rgb_of(picture));
}

TEST_F(Win32ClipboardTest, ReadsTheDibAnotherProgramPutThere) {
    // end() answers with the child's exit code, so the program that supplied the picture has
    // finished before the read begins.
    ChildProcess child(widen(kChildPutDib));
    ASSERT_EQ(child.end(), 0u);
    auto read = clipboard->read_image(1 << 20);
    ASSERT_TRUE(read && *read) << (read ? "no image" : read.error());
    ASSERT_FALSE((*read)->type == kPngMimeType);
    auto pixels = clipboard->decode_image(**read, kLimits);
    ASSERT_TRUE(pixels) << pixels.error();
    ASSERT_EQ(pixels->width, kChildDibWidth);
    ASSERT_EQ(pixels->height, kChildDibHeight);
    for (uint32_t y = 0; y < kChildDibHeight; ++y)
        for (uint32_t x = 0; x < kChildDibWidth; ++x) {
            // The expected samples wrap to a byte: channel 2 at (4, 2) is 4 * 41 + 2 * 23 + 2 * 80
            // = 370, kept as 114. A 24-bit DIB has no alpha, so 255 is expected.
            const uint8_t* p = pixels->rgba.data() + (y * kChildDibWidth + x) * 4;
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                      (std::vector<int>{child_sample(x, y, 0), child_sample(x, y, 1), child_sample(x, y, 2), 255}))
                << "at " << x << "," << y << " from " << (*read)->type;
        }
}

TEST_F(Win32ClipboardTest, AClipboardAnotherProgramHoldsIsNamedInTheErrorAndFreeOnceItLetsGo) {
    ChildProcess holder(widen(kChildHoldClipboard));
    // Without this wait the write below could run before the child has the clipboard, and succeed.
    ASSERT_EQ(holder.read_line(), "ready");
    auto refused = clipboard->write_text("막힘");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "클립보드를 열 수 없습니다: 다른 프로그램이 사용하고 있습니다 (" +
                                   this_program().filename().string() + ")");
    // Reading must fail outright too, not report that there is no image.
    EXPECT_FALSE(clipboard->read_image(1 << 20));
    // hold_clipboard returns only when its input closes, so an exit code of 0 also shows that it
    // went through CloseClipboard.
    ASSERT_EQ(holder.end(), 0u);
    EXPECT_TRUE(clipboard->write_text("풀림"));
}

TEST_F(Win32ClipboardTest, AnX11ClientReadsTheSamePngAndPixels) {
    UnixCommand unix_side;
    const RgbaImage picture = pattern(33, 21);
    const Bytes png = png_of(picture);
    const std::string xclip = "xclip -selection clipboard -t image/png -o";
    std::optional<Bytes> seen;

    ASSERT_OK(clipboard->write_png(png));
    // Wine takes the X selection a moment after the Windows clipboard changes.
    EXPECT_TRUE(wait_until([&] { return (seen = unix_side.output(xclip)) && *seen == png; }))
        << (seen ? std::to_string(seen->size()) + " bytes of " + std::to_string(png.size()) : "xclip failed");

    // Another picture, so the PNG before cannot pass for it.
    const RgbaImage pixels = pattern(29, 19);
    ASSERT_OK(clipboard->write_image(pixels));
    std::optional<RgbaImage> decoded;
    EXPECT_TRUE(wait_until([&] {
        auto out = unix_side.output(xclip);
        // Missing output is turned into an error like that of an undecodable PNG, so one check
        // covers both and the polling goes on.
        auto image = out ? decode_png(*out) : fail("");
        // Keeps the last picture that decoded, so that a timeout can say whether xclip gave
        // nothing or something else.
        if (image) decoded = *image;
        return image && image->width == pixels.width && image->rgba == pixels.rgba;
    })) << (decoded ? "other pixels" : "no PNG from xclip");
}

TEST_F(Win32ClipboardTest, AnX11ClientsPngIsReadAsItsOwnBytes) {
    UnixCommand unix_side;
    TempDir folder;
    const Bytes png = png_of(pattern(17, 5));
    const std::filesystem::path file = folder.path() / "put.png";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // xclip opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    // xclip stays behind to serve the selection until another owner takes it.
    ASSERT_TRUE(unix_side.output("xclip -selection clipboard -t image/png -i '" + unix_side.unix_path(file) + "'"));
    std::optional<ClipboardImage> seen;
    EXPECT_TRUE(wait_until([&] {
        auto read = clipboard->read_image(1 << 20);
        // The last image seen is kept across polls, so the failure message can name its type and
        // size.
        if (read && *read) seen = **read;
        return seen && seen->type == kPngMimeType && seen->bytes == png;
    })) << (seen ? seen->type + ", " + std::to_string(seen->bytes.size()) + " bytes" : "no image");
    ASSERT_OK(clipboard->write_text("끝"));  // lets xclip go
}

// --- decoding packed DIBs ---

struct DibBuilder {
    // The packed DIB so far. The methods return the builder, so a test case can be written as one
    // expression.
    Bytes bytes;
    // Fills in the fields of a BITMAPINFOHEADER by offset: size, width, height, one plane, bits
    // per pixel, compression. The rest of the header stays zero unless a case puts something
    // there. Negative sides keep their bit pattern, so -2 is stored as 0xfffffffe.
    DibBuilder(uint32_t header_size, int32_t width, int32_t height, uint16_t bits, uint32_t compression)
        : bytes(header_size) {
        put(0, header_size);
        put(4, static_cast<uint32_t>(width));
        put(8, static_cast<uint32_t>(height));
        put16(12, 1);
        put16(14, bits);
        put(16, compression);
    }
    DibBuilder& put(size_t at, uint32_t value) {
        // Grows the buffer when the value would not fit, which is what lets then32 append by
        // writing at the current end.
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
        return *this;
    }
    // Unlike put, this never grows the buffer; it is used for offsets 12 and 14, inside the
    // header.
    DibBuilder& put16(size_t at, uint16_t value) {
        std::memcpy(bytes.data() + at, &value, 2);
        return *this;
    }
    DibBuilder& then(std::initializer_list<uint8_t> more) {
        bytes.insert(bytes.end(), more);
        return *this;
    }
    DibBuilder& cut(size_t length) {
        bytes.resize(length);
        return *this;
    }
    DibBuilder& then32(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) put(bytes.size(), w);
        return *this;
    }
};

TEST_F(Win32ClipboardTest, DibsOfEveryLayoutDecodeToTheirPixels) {
    const struct {
        const char* name;
        Bytes dib;
        uint32_t width, height;
        // Expected pixels from the top row down, as red, green, blue, alpha.
        std::vector<uint8_t> rgba;
    } cases[] = {
        {"24-bit, bottom-up, rows padded",
         DibBuilder(40, 2, 2, 24, BI_RGB).then({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}).bytes, 2, 2,
         {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
        {"32-bit plain, top-down, fourth bytes all zero: opaque",
         DibBuilder(40, 1, -2, 32, BI_RGB).then({1, 2, 3, 0, 4, 5, 6, 0}).bytes, 1, 2, {3, 2, 1, 255, 6, 5, 4, 255}},
        {"32-bit plain, fourth bytes used: alpha",
         DibBuilder(40, 2, 1, 32, BI_RGB).then({1, 2, 3, 0, 4, 5, 6, 128}).bytes, 2, 1, {3, 2, 1, 0, 6, 5, 4, 128}},
        {"V5 bit fields with alpha, top-down",
         DibBuilder(124, 2, -1, 32, BI_BITFIELDS)
             .put(40, 0xff0000).put(44, 0xff00).put(48, 0xff).put(52, 0xff000000u)
             .then({1, 2, 3, 4, 5, 6, 7, 8}).bytes,
         2, 1, {3, 2, 1, 4, 7, 6, 5, 8}},
        {"bit fields after the oldest header, red in the low byte, no alpha",
         DibBuilder(40, 1, 1, 32, BI_BITFIELDS).then32({0xff, 0xff00, 0xff0000}).then({1, 2, 3, 4}).bytes, 1, 1,
         {1, 2, 3, 255}},
        {"16-bit 5-6-5 in a V4 header",
         DibBuilder(108, 2, 1, 16, BI_BITFIELDS).put(40, 0xf800).put(44, 0x07e0).put(48, 0x001f)
             .then({0x1f, 0xf8, 0xe0, 0x07}).bytes,
         2, 1, {255, 0, 255, 255, 0, 255, 0, 255}},
        {"16-bit plain is 5-5-5", DibBuilder(40, 1, 1, 16, BI_RGB).then({0x00, 0x7c, 0, 0}).bytes, 1, 1,
         {255, 0, 0, 255}},
        {"a colour table before the rows is skipped",
         DibBuilder(40, 1, 1, 24, BI_RGB).put(32, 2).then32({0x111111, 0x222222}).then({1, 2, 3, 0}).bytes, 1, 1,
         {3, 2, 1, 255}},
    };
    // In the first case 2 pixels take 6 bytes padded to 8, and the second stored row is the top
    // one: its bytes 7, 8, 9 come out first, as 9, 8, 7, 255.
    for (const auto& c : cases) {
        auto decoded = clipboard->decode_image({"CF_DIB", c.dib}, kLimits);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_EQ(decoded->width, c.width) << c.name;
        EXPECT_EQ(decoded->height, c.height) << c.name;
        // Narrow channels are stretched to the full range: 0x1f, 0xf8 is the 5-6-5 value 0xf81f,
        // red 31, green 0, blue 31, giving 255, 0, 255. In plain 32-bit data a single non-zero
        // fourth byte makes all of them count as alpha.
        EXPECT_EQ(decoded->rgba, c.rgba) << c.name;
    }
}

TEST_F(Win32ClipboardTest, HostileDibHeadersGetAClearErrorBeforeAnyPixelIsAllocated) {
    // With the limits out of the way the length check has to refuse the huge case itself:
    // 2147483647 * 4 bytes a row times 2147483647 rows is 18446744056529682436, which just fits in
    // 64 bits.
    const PixelLimits unlimited{UINT32_MAX, UINT64_MAX};
    const struct {
        const char* name;
        Bytes dib;
        PixelLimits limits;
        std::string error;
    } cases[] = {
        {"nothing", {}, kLimits, "비트맵 머리글이 잘렸습니다"},
        {"a header cut short", DibBuilder(40, 1, 1, 24, BI_RGB).cut(20).bytes, kLimits, "비트맵 머리글이 잘렸습니다"},
        {"a header claiming 4 GB", DibBuilder(40, 1, 1, 24, BI_RGB).put(0, 0xffffffffu).bytes, kLimits,
         "지원하지 않는 비트맵 머리글입니다 (4294967295바이트)"},
        {"the 12-byte core header", DibBuilder(40, 1, 1, 24, BI_RGB).put(0, 12).bytes, kLimits,
         "지원하지 않는 비트맵 머리글입니다 (12바이트)"},
        {"no width", DibBuilder(40, 0, 1, 24, BI_RGB).bytes, kLimits, "비트맵 크기가 올바르지 않습니다: 0×1"},
        {"a negative width", DibBuilder(40, -5, 1, 24, BI_RGB).bytes, kLimits, "비트맵 크기가 올바르지 않습니다: -5×1"},
        {"the one height with no positive twin", DibBuilder(40, 1, INT_MIN, 24, BI_RGB).bytes, kLimits,
         "비트맵 크기가 올바르지 않습니다: 1×-2147483648"},
        {"a side past the limit", DibBuilder(40, 100000, 1, 24, BI_RGB).bytes, kLimits,
         "이미지가 너무 큽니다: 100000×1 픽셀"},
        {"too many pixels, bottom-up or top-down", DibBuilder(40, 40000, -40000, 32, BI_RGB).bytes, kLimits,
         "이미지가 너무 큽니다: 40000×40000 픽셀"},
        {"rows whose size overflows 32 bits", DibBuilder(40, INT_MAX, INT_MAX, 32, BI_RGB).bytes, unlimited,
         "비트맵 픽셀 데이터가 잘렸습니다: 18446744056529682436바이트 중 0바이트만 있습니다"},
        {"palette colours", DibBuilder(40, 1, 1, 8, BI_RGB).bytes, kLimits,
         "지원하지 않는 비트맵 형식입니다: 8비트, 압축 방식 0"},
        {"run-length compression", DibBuilder(40, 1, 1, 8, BI_RLE8).bytes, kLimits,
         "지원하지 않는 비트맵 형식입니다: 8비트, 압축 방식 1"},
        {"JPEG inside", DibBuilder(40, 1, 1, 0, BI_JPEG).bytes, kLimits,
         "지원하지 않는 비트맵 형식입니다: 0비트, 압축 방식 4"},
        {"bit fields at 24 bits", DibBuilder(40, 1, 1, 24, BI_BITFIELDS).bytes, kLimits,
         "지원하지 않는 비트맵 형식입니다: 24비트, 압축 방식 3"},
        {"bit fields missing after the oldest header", DibBuilder(40, 1, 1, 32, BI_BITFIELDS).then32({0xff}).bytes,
         kLimits, "비트맵 머리글이 잘렸습니다"},
        {"no red", DibBuilder(40, 1, 1, 32, BI_BITFIELDS).then32({0, 0xff00, 0xff, 0}).bytes, kLimits,
         "비트맵 색 마스크가 올바르지 않습니다"},
        {"a mask with a hole", DibBuilder(40, 1, 1, 32, BI_BITFIELDS).then32({0x0f0f, 0xf0, 0xf00000, 0}).bytes,
         kLimits, "비트맵 색 마스크가 올바르지 않습니다"},
        {"a mask past the pixel's 16 bits", DibBuilder(40, 1, 1, 16, BI_BITFIELDS).then32({0xff0000, 0xff00, 0xff, 0}).bytes,
         kLimits, "비트맵 색 마스크가 올바르지 않습니다"},
        {"a colour table past the end", DibBuilder(40, 1, 1, 24, BI_RGB).put(32, 0xffffffffu).then({1, 2, 3, 0}).bytes,
         kLimits, "비트맵 색상표가 잘렸습니다"},
        {"rows one byte short", DibBuilder(40, 2, 2, 24, BI_RGB).then(std::initializer_list<uint8_t>(
                                     {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0})).bytes,
         kLimits, "비트맵 픽셀 데이터가 잘렸습니다: 16바이트 중 15바이트만 있습니다"},
    };
    // The numbers in the messages are part of the check. Two 24-bit pixels make rows of 8 bytes,
    // so two rows need 16 and 15 are refused; the colour table of 0xffffffff entries would need
    // 17179869180 bytes where 4 follow the header.
    for (const auto& c : cases) {
        auto decoded = clipboard->decode_image({"CF_DIBV5", c.dib}, c.limits);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
    // The bytes form a complete 1×1 DIB, so only the type name can be the reason for the refusal.
    EXPECT_FALSE(clipboard->decode_image({"image/bmp", DibBuilder(40, 1, 1, 24, BI_RGB).then({1, 2, 3, 0}).bytes}, kLimits));
}

TEST_F(Win32ClipboardTest, EveryCutOfAGoodDibIsRefusedAndNoneCrashes) {
    ASSERT_OK(clipboard->write_image(pattern(3, 2)));
    auto whole = clipboard_bytes(CF_DIBV5);
    // 124 bytes of header and 24 of pixels make 148. The block read back may be longer, so the
    // cuts are counted from this size and not from whole->size().
    const size_t needed = sizeof(BITMAPV5HEADER) + 3 * 2 * 4;
    ASSERT_TRUE(whole && whole->size() >= needed);
    // Shows that the uncut bytes decode, so the failures below come from the cutting.
    ASSERT_TRUE(clipboard->decode_image({"CF_DIBV5", *whole}, kLimits));
    for (size_t length = 0; length < needed; ++length)
        EXPECT_FALSE(clipboard->decode_image({"CF_DIBV5", Bytes(whole->begin(), whole->begin() + length)}, kLimits))
            << length << " of " << needed << " bytes";
}

}  // namespace
}  // namespace veltrox
