// The clipboard as other programs see it: read back through xclip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "../core/sample_images.h"
#include "linux/gtk_clipboard.h"
#include "linux/x11_clipboard_reader.h"
#include "ui_loop.h"

namespace veltrox {

namespace {

// Collects what the command prints until it closes its output. Bytes are appended by count, so
// zero bytes inside a PNG or raw pixels survive. The exit status is dropped: a command that fails,
// or a pipe that can't be opened, shows up as short or empty output.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    return out;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Another program takes the clipboard and offers `bytes` as `type`; returns once it serves them.
void offer(const std::string& type, const Bytes& bytes) {
    // Each offer reuses this one path; opening it with "wb" cuts off what the previous case left.
    const std::string path = testing::TempDir() + "clipboard-offer";
    FILE* file = std::fopen(path.c_str(), "wb");
    // A fatal assertion leaves just the function it stands in, and needs that function to return
    // void.
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // xclip reads the file, then stays in the background as the owner of the selection, so a zero
    // status doesn't yet prove that the bytes can be fetched.
    ASSERT_EQ(std::system(("xclip -selection clipboard -t '" + type + "' -i '" + path + "' >/dev/null 2>&1").c_str()), 0);
    // Reads the selection back until it equals the offer. 500 tries with 10 ms pauses give at
    // least five seconds before the failure below.
    for (int i = 0; i < 500; ++i) {
        if (run("xclip -selection clipboard -t '" + type + "' -o 2>/dev/null") == text_of(bytes)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "xclip never served " << type;
}

// Appends the low `size` bytes of `v`, lowest first: 54 in four bytes becomes 36 00 00 00.
void put_le(Bytes& out, uint32_t v, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 24-bit BMP whose header claims `width` × `height` and which holds no pixels.
Bytes bmp_claiming(uint32_t width, uint32_t height) {
    // The two letters, twelve 4-byte fields and two 2-byte fields make 2 + 48 + 4 = 54 bytes. That
    // is both the file size in the first field and the pixel offset in the third, so the file ends
    // where its pixels would start.
    Bytes out{'B', 'M'};
    for (auto [value, size] : {std::pair{54u, 4}, {0u, 4}, {54u, 4}, {40u, 4}, {width, 4}, {height, 4}, {1u, 2},
                               {24u, 2}, {0u, 4}, {0u, 4}, {2835u, 4}, {2835u, 4}, {0u, 4}, {0u, 4}})
        put_le(out, value, size);
    return out;
}

// A real JPEG whose frame header is changed to claim `width` × `height`.
Bytes jpeg_claiming(uint16_t width, uint16_t height) {
    // Starting from a real 8×8 picture keeps the tables and scan data valid; just the claimed size
    // is false.
    Bytes jpeg = bytes_of(run("convert -size 8x8 xc:#c03030 jpg:-"));
    // The bound keeps the furthest write, at i + 8, inside the file.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        // FF C0 opens a baseline frame header. Two length bytes and one precision byte follow, so
        // the height sits at i + 5 and the width at i + 7, both high byte first: 65000 is written
        // as FD E8.
        if (jpeg[i] != 0xff || jpeg[i + 1] != 0xc0) continue;
        jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
        jpeg[i + 6] = static_cast<uint8_t>(height);
        jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
        jpeg[i + 8] = static_cast<uint8_t>(width);
        return jpeg;
    }
    // Reached when no such marker exists, which includes `convert` having printed nothing.
    return {};
}

// Bytes no decoder is asked about, so only their count matters.
Bytes filler(size_t size) {
    // The bytes vary (the first is 0, the second 187), so a lost, repeated or swapped piece of a
    // long transfer shows in the comparison.
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    return bytes;
}

TEST(GtkClipboard, TextAndImageAsOtherProgramsReadThem) {
    GtkClipboard clipboard(std::make_unique<X11ClipboardReader>());  // made on the UI thread, like the app's
    with_ui_loop([&] {
        ASSERT_TRUE(clipboard.write_text("#FF8800 가나"));
        EXPECT_EQ(run("xclip -selection clipboard -o"), "#FF8800 가나");

        // Six opaque RGBA pixels, 24 bytes, each a different colour, so swapped channels, rows or
        // columns would be noticed.
        RgbaImage image{3, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  //
                               10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}};
        ASSERT_TRUE(clipboard.write_image(image));
        std::string targets = run("xclip -selection clipboard -t TARGETS -o");
        EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
        // An independent decoder turns the offered PNG back into the same pixels.
        std::string rgba = run("xclip -selection clipboard -t image/png -o | convert png:- -depth 8 rgba:-");
        // `rgba:-` is raw pixels without a header, so the output must be exactly those 24 bytes.
        EXPECT_EQ(rgba, std::string(image.rgba.begin(), image.rgba.end()));

        // The outer result carries a read error and the optional inside says whether there was an
        // image at all, hence the two assertions.
        auto back = clipboard.read_image(1 << 20);
        ASSERT_TRUE(back) << back.error();
        ASSERT_TRUE(back->has_value());
        EXPECT_EQ((*back)->type, "image/png");
        auto pixels = decode_png((*back)->bytes);
        ASSERT_TRUE(pixels) << pixels.error();
        EXPECT_EQ(pixels->width, 3u);
        EXPECT_EQ(pixels->rgba, image.rgba);

        // A 2×2 image needs 16 bytes and this one has three, so it must be refused.
        EXPECT_FALSE(clipboard.write_image(RgbaImage{2, 2, {1, 2, 3}}));
    });
}

TEST(GtkClipboard, AnEncodedPictureIsServedAsItsOwnBytesAndConvertedForOtherTypes) {
    GtkClipboard clipboard(std::make_unique<X11ClipboardReader>());
    with_ui_loop([&] {
        // Two pixels are not opaque (alpha 128 and 0), so the round trip below also covers
        // transparency.
        RgbaImage image{3, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255,  //
                               10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 255}};
        const Bytes png = encode_png(image).value();
        ASSERT_TRUE(clipboard.write_png(png));
        EXPECT_EQ(run("xclip -selection clipboard -t image/png -o"), std::string(png.begin(), png.end()));
        std::string targets = run("xclip -selection clipboard -t TARGETS -o");
        ASSERT_NE(targets.find("image/bmp"), std::string::npos) << targets;
        // A reader of another type gets the same colours, converted only when asked.
        EXPECT_EQ(run("xclip -selection clipboard -t image/bmp -o | convert bmp:- -depth 8 rgb:-"),
                  run("xclip -selection clipboard -t image/png -o | convert png:- -depth 8 rgb:-"));

        auto back = clipboard.read_image(1 << 20);
        ASSERT_TRUE(back) << back.error();
        ASSERT_TRUE(back->has_value());
        EXPECT_EQ((*back)->bytes, png) << "our own picture comes back as its bytes";
        auto pixels = decode_png((*back)->bytes);
        ASSERT_TRUE(pixels) << pixels.error();
        EXPECT_EQ(pixels->rgba, image.rgba);

        EXPECT_FALSE(clipboard.write_png(Bytes{1, 2, 3}));
        EXPECT_EQ(run("xclip -selection clipboard -t image/png -o"), std::string(png.begin(), png.end()))
            << "a refused picture leaves the clipboard as it was";
    });
}

TEST(GtkClipboard, OtherOwnersImagesAreReadWithinTheByteCapAndDecodedWithinTheLimits) {
    // How far a case gets: no image found; bytes returned and left undecoded; too many bytes;
    // decoded; or read in full and then refused by the decoder.
    enum class Outcome { nothing, bytes, over_limit, pixels, refused };
    struct Case {
        const char* name;
        std::string type;
        Bytes offered;
        uint64_t max_bytes;
        Outcome outcome;
        std::string error = {};  // the toolkit decoder's refusal
    };
    // 70000×1 breaks the first limit with few pixels. 60000×60000 and 65000×65000 keep each side
    // under 65535, so the second limit has to stop them.
    const PixelLimits limits{65535, uint64_t{512} << 20};
    // The byte cap is inclusive: 5000 bytes pass a cap of 5000 and fail one of 4999. The 6 MiB
    // fillers repeat this for a long transfer with caps of 8 and 5 MiB. The `convert` commands run
    // here, before the clipboard is made.
    const Case cases[] = {
        {"text only", "UTF8_STRING", bytes_of("가나"), 1 << 20, Outcome::nothing},
        {"a vector image only", "image/svg+xml", bytes_of("<svg xmlns='http://www.w3.org/2000/svg'/>"), 1 << 20,
         Outcome::nothing},
        {"a PNG bomb stays bytes", "image/png", png_claiming(65535, 65535, 1), 1 << 20, Outcome::bytes},
        {"one byte", "image/png", {0x89}, 1 << 20, Outcome::bytes},
        {"in one piece, past the cap", "image/png", filler(5000), 4999, Outcome::over_limit},
        {"in one piece, at the cap", "image/png", filler(5000), 5000, Outcome::bytes},
        {"in chunks", "image/png", filler(6 << 20), 8 << 20, Outcome::bytes},
        {"in chunks, past the cap", "image/png", filler(6 << 20), 5 << 20, Outcome::over_limit},
        {"a BMP", "image/bmp", bytes_of(run("convert -size 3x2 xc:#c03030 bmp3:-")), 1 << 20, Outcome::pixels},
        {"a BMP bomb", "image/bmp", bmp_claiming(60000, 60000), 1 << 20, Outcome::refused,
         "이미지가 너무 큽니다: 60000×60000 픽셀"},
        {"a JPEG bomb", "image/jpeg", jpeg_claiming(65000, 65000), 1 << 20, Outcome::refused,
         "이미지가 너무 큽니다: 65000×65000 픽셀"},
        {"a BMP with too long a side", "image/bmp", bmp_claiming(70000, 1), 1 << 20, Outcome::refused,
         "이미지가 너무 큽니다: 70000×1 픽셀"},
    };
    // One clipboard serves the whole table, so anything remembered from an earlier owner would
    // spoil a later case.
    GtkClipboard clipboard(std::make_unique<X11ClipboardReader>());
    with_ui_loop([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            offer(c.type, c.offered);
            auto read = clipboard.read_image(c.max_bytes);
            ASSERT_TRUE(read) << read.error();
            // Finding no picture is a success with an empty optional, not an error.
            if (c.outcome == Outcome::nothing) {
                EXPECT_FALSE(read->has_value());
                continue;
            }
            ASSERT_TRUE(read->has_value());
            const ClipboardImage& image = **read;
            EXPECT_EQ(image.type, c.type);
            EXPECT_EQ(image.over_limit, c.outcome == Outcome::over_limit);
            // An oversized picture is still reported with its type, but carries no bytes.
            if (c.outcome == Outcome::over_limit) {
                EXPECT_TRUE(image.bytes.empty());
                continue;
            }
            EXPECT_EQ(image.bytes, c.offered);
            // The filler and the single byte are no real pictures, and the PNG bomb must not be
            // unpacked, so these cases stop before decoding.
            if (c.outcome == Outcome::bytes) continue;
            auto pixels = clipboard.decode_image(image, limits);
            if (c.outcome == Outcome::refused) {
                ASSERT_FALSE(pixels);
                EXPECT_EQ(pixels.error(), c.error);
                continue;
            }
            ASSERT_TRUE(pixels) << pixels.error();
            // Widening to size_t first keeps the product from wrapping in 32 bits; 3×2 pixels give
            // 24 bytes.
            EXPECT_EQ(pixels->rgba.size(), size_t{pixels->width} * pixels->height * 4);
            // The picture is one solid colour, so its first pixel is enough: a blue-first mix-up
            // would read 30 30 c0.
            EXPECT_EQ(Bytes(pixels->rgba.begin(), pixels->rgba.begin() + 4), (Bytes{0xc0, 0x30, 0x30, 0xff}));
        }
    });
}

}  // namespace
}  // namespace veltrox
