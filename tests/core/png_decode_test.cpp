/*
 * Checks the PNG decoder against a folder of fixture files and against pictures encoded on the
 * spot. Valid fixtures are compared with stored raw pixels, and damaged ones must give an error
 * containing a known text. Encoded pictures serve where the input has to be cut or measured
 * exactly: at each shorter length, and just inside and outside the size limits.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "core/sample_images.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

// Built from the path the compiler saw for this source, so the source tree must still be there
// when the test runs.
const std::filesystem::path kCorpus = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "png";

Bytes corpus_file(const std::string& name) {
    std::string text = read_file(kCorpus / name);
    return Bytes(text.begin(), text.end());
}

TEST(PngDecode, EveryColourTypeMatchesTheGeneratorsPixels) {
    for (const char* name : {"rgba8", "rgb16", "grey1", "grey_alpha8", "palette2_trns", "rgba8_interlaced"}) {
        SCOPED_TRACE(name);
        // The .rgba file starts with the width and height as 32-bit little-endian numbers,
        // followed by the raw pixels from byte 8. The length check below guards those eight reads.
        // As an example, the bytes 44, 1, 0, 0 mean 44 + 256 = 300.
        Bytes expected = corpus_file(std::string("valid_") + name + ".rgba");
        ASSERT_GE(expected.size(), 8u);
        auto image = decode_png(corpus_file(std::string("valid_") + name + ".png"));
        ASSERT_TRUE(image) << image.error();
        // The top byte is widened to unsigned first, because shifting an int by 24 could reach its
        // sign bit.
        EXPECT_EQ(image->width, expected[0] | expected[1] << 8 | expected[2] << 16 | uint32_t{expected[3]} << 24);
        EXPECT_EQ(image->height, expected[4] | expected[5] << 8 | expected[6] << 16 | uint32_t{expected[7]} << 24);
        EXPECT_EQ(image->rgba, Bytes(expected.begin() + 8, expected.end()));
    }
}

TEST(PngDecode, MalformedFilesFailWithTheDecodersText) {
    struct Case {
        const char* file;
        const char* text;  // part of the error
    };
    // The two huge rows with different texts hit different limits: one is refused for a side, the
    // other for its area, 30000 * 30000 = 900,000,000 pixels.
    const Case cases[] = {
        {"bad_empty.png", "PNG data ends early"},
        {"bad_signature_only.png", "PNG data ends early"},
        {"bad_not_a_png.png", "Not a PNG file"},
        {"bad_truncated_header.png", "PNG data ends early"},
        {"bad_truncated_idat.png", "PNG data ends early"},
        {"bad_missing_iend.png", "PNG data ends early"},
        {"bad_bad_crc_idat.png", "IDAT: CRC error"},
        {"bad_bad_crc_ihdr.png", "IHDR: CRC error"},
        {"bad_zero_width.png", "Invalid IHDR data: Image width is zero in IHDR"},
        {"bad_zero_height.png", "Image height is zero"},
        {"bad_huge_side.png", "exceeds user limit"},
        {"bad_huge_area.png", "이미지가 너무 큽니다: 30000×30000 픽셀"},
        {"bad_huge_truncated.png", "Not enough image data"},
        {"bad_bad_depth.png", "Invalid color type/bit depth combination"},
        {"bad_deflate_garbage.png", "IDAT"},
        {"bad_too_little_data.png", "Not enough image data"},
        {"bad_palette_missing.png", "Missing PLTE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto image = decode_png(corpus_file(c.file));
        ASSERT_FALSE(image);
        EXPECT_NE(image.error().find(c.text), std::string::npos) << image.error();
    }
}

TEST(PngDecode, EveryPrefixOfAValidFileFailsCleanly) {
    Bytes good = encode_png(make_image(9, 7)).value();
    // Runs from the empty input to the file without its last byte, so even a cut inside the
    // closing chunk must be an error.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(decode_png(std::span(good).first(length))) << "length " << length;
}

TEST(PngDecode, LimitsRefuseBeforeDecoding) {
    Bytes png = encode_png(make_image(40, 30)).value();
    // Both limits are inclusive: 40x30 is exactly 1200 pixels and passes. Lowering either limit by
    // one refuses the same file, and the message tells which limit it was.
    EXPECT_TRUE(decode_png(png, {.max_side = 40, .max_pixels = 1200}));
    auto by_side = decode_png(png, {.max_side = 39, .max_pixels = 1200});
    ASSERT_FALSE(by_side);
    EXPECT_NE(by_side.error().find("exceeds user limit"), std::string::npos) << by_side.error();
    auto by_area = decode_png(png, {.max_side = 40, .max_pixels = 1199});
    ASSERT_FALSE(by_area);
    EXPECT_EQ(by_area.error(), "이미지가 너무 큽니다: 40×30 픽셀");
}

}  // namespace
}  // namespace veltrox
