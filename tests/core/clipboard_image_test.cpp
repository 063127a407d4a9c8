/*
 * Checks how clipboard_pixels turns a clipboard image into pixels, over good, damaged and
 * oversized input. PNG data has to be decoded by the program itself, while another type goes to
 * the clipboard's own decoder, played here by a FakeClipboard that returns a prepared result. That
 * result is checked again before it is accepted. The fake also records the limits it was given,
 * which shows which of the two paths was taken.
 */
#include <gtest/gtest.h>

#include "base/rect.h"
#include "core/clipboard_image.h"
#include "codec/png_encode.h"
#include "core/sample_images.h"
#include "fakes/fake_clipboard.h"

namespace veltrox {
namespace {

// Keeps the first `keep` bytes, to imitate a file that was cut short. The argument is a copy, so
// the caller's bytes stay whole.
Bytes cut(Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

constexpr const char* kUnreadablePng = "클립보드 이미지를 읽을 수 없습니다 (image/png): ";
constexpr const char* kUnreadableBmp = "클립보드 이미지를 읽을 수 없습니다 (image/bmp): ";

TEST(ClipboardImage, EveryImageEndsInPixelsWithinTheLimitsOrAClearRefusal) {
    struct Case {
        const char* name;
        ClipboardImage image;
        Result<RgbaImage> foreign;  // what the toolkit's decoder hands back for a non-PNG type
        std::string error;          // empty when pixels of size `pixels` come out
        Size pixels = {};
    };
    const Bytes valid = encode_png(make_image(40, 30)).value();
    const RgbaImage small = make_image(3, 2);
    // A failure and not an image, so a PNG that went to the foreign decoder by mistake could not
    // pass as decoded.
    const Result<RgbaImage> unused = fail("unused");
    // Headers may claim far more than the data holds, so size and content are refused separately.
    // In the last case 3 × 2 pixels need 24 bytes and only 23 are there, while 70000 × 1 has all
    // its bytes and fails on its size alone.
    const Case cases[] = {
        {"header of 65535 × 65535, a few rows", {kPngMimeType, png_claiming(65535, 65535, 0)}, unused,
         std::string(kUnreadablePng) + "이미지가 너무 큽니다: 65535×65535 픽셀"},
        {"side past the limit", {kPngMimeType, png_claiming(70000, 1, 1)}, unused,
         std::string(kUnreadablePng) + "Invalid IHDR data: Image width exceeds user limit in IHDR"},
        {"header within the limits, three rows of 20000", {kPngMimeType, png_claiming(20000, 20000, 3)}, unused,
         std::string(kUnreadablePng) + "Not enough image data"},
        {"header and rows agree", {kPngMimeType, png_claiming(40, 30, 30)}, unused, "", {40, 30}},
        {"half the rows", {kPngMimeType, png_claiming(40, 30, 15)}, unused,
         std::string(kUnreadablePng) + "Not enough image data"},
        {"file cut in its image data", {kPngMimeType, cut(valid, valid.size() / 2)}, unused,
         std::string(kUnreadablePng) + "PNG data ends early"},
        {"one byte", {kPngMimeType, {0x89}}, unused, std::string(kUnreadablePng) + "PNG data ends early"},
        {"no bytes", {kPngMimeType, {}}, unused, "클립보드 이미지가 비어 있습니다 (image/png)"},
        {"more bytes than the reader takes", {kPngMimeType, {}, true}, unused,
         "클립보드 이미지가 너무 큽니다: 256 MB를 넘습니다"},
        {"another type, decoded", {"image/bmp", {1, 2, 3}}, small, "", {3, 2}},
        {"another type, refused by its decoder", {"image/bmp", {1, 2, 3}}, fail("이미지가 너무 큽니다: 60000×60000 픽셀"),
         std::string(kUnreadableBmp) + "이미지가 너무 큽니다: 60000×60000 픽셀"},
        {"another type, past the limits all the same", {"image/bmp", {1, 2, 3}},
         RgbaImage{70000, 1, Bytes(70000 * 4)}, std::string(kUnreadableBmp) + "이미지가 너무 큽니다: 70000×1 픽셀"},
        {"another type, pixels missing", {"image/bmp", {1, 2, 3}}, RgbaImage{3, 2, Bytes(23)},
         std::string(kUnreadableBmp) + "이미지 형식이 올바르지 않습니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so limits recorded by an earlier case cannot satisfy the
        // checks below.
        FakeClipboard clipboard;
        clipboard.foreign_pixels = c.foreign;
        auto pixels = clipboard_pixels(clipboard, c.image);
        if (c.error.empty()) {
            ASSERT_TRUE(pixels) << pixels.error();
            EXPECT_EQ((Size{pixels->width, pixels->height}), c.pixels);
            // The first factor is widened to size_t, so the whole product is computed in that
            // type. For 40 × 30 it is 4800 bytes.
            EXPECT_EQ(pixels->rgba.size(), size_t{c.pixels.w} * c.pixels.h * 4);
        } else {
            ASSERT_FALSE(pixels);
            EXPECT_EQ(pixels.error(), c.error);
        }
        if (c.image.type == kPngMimeType) {
            EXPECT_FALSE(clipboard.foreign_limits) << "a PNG is never handed to the toolkit's decoder";
        } else if (!c.image.over_limit && !c.image.bytes.empty()) {
            // The foreign decoder is reached only with bytes that are present and under the limit.
            // It must be told the same limits as the PNG path, so it can refuse a huge image
            // itself.
            ASSERT_TRUE(clipboard.foreign_limits);
            EXPECT_EQ(clipboard.foreign_limits->max_side, PngLimits{}.max_side);
            EXPECT_EQ(clipboard.foreign_limits->max_pixels, PngLimits{}.max_pixels);
        }
    }
}

TEST(ClipboardImage, APngKeepsItsPixelsExactly) {
    // Compares every byte and not just the size, so a change of channel order or alpha on the way
    // through PNG would show.
    const RgbaImage image = make_image(40, 30);
    FakeClipboard clipboard;
    auto pixels = clipboard_pixels(clipboard, {kPngMimeType, encode_png(image).value()});
    ASSERT_TRUE(pixels) << pixels.error();
    EXPECT_EQ(pixels->rgba, image.rgba);
}

}  // namespace
}  // namespace veltrox
