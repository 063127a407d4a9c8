/*
 * Checks how a save picks and produces its bytes: the accepted JPEG qualities, the format a path
 * selects, and the conversion from PNG input. The encoding test makes a real PNG with encode_png
 * and compares encode_for_save with encode_jpeg run directly on the same pixels, so both routes
 * must agree byte for byte.
 */
#include <gtest/gtest.h>

#include "core/image_format.h"
#include "codec/jpeg_encode.h"
#include "codec/png_encode.h"

namespace veltrox {
namespace {

TEST(JpgQuality, OneToHundredPass) {
    // The counter is an int because a uint8_t never exceeds 255 and the loop would not end.
    for (int q = 0; q <= 255; ++q) {
        auto valid = validate_jpg_quality(static_cast<uint8_t>(q));
        EXPECT_EQ(valid.has_value(), q >= 1 && q <= 100) << q;
        if (!valid) {
            EXPECT_EQ(valid.error(), kJpgQualityText);
        }
    }
}

TEST(FormatFromExtension, ChosenNameDecidesWithSettingsAsFallback) {
    struct Case {
        const char* path;
        ImageFormat fallback;
        ImageFormat format;
    };
    // The two .bmp rows differ only in their fallback, which shows that an unknown extension takes
    // the setting and not a fixed format.
    const Case cases[] = {
        {"/tmp/shot.JPEG", ImageFormat::png, ImageFormat::jpg},
        {"/tmp/shot.jpg", ImageFormat::png, ImageFormat::jpg},
        {"/tmp/shot.Jpg", ImageFormat::png, ImageFormat::jpg},
        {"/tmp/shot.PNG", ImageFormat::jpg, ImageFormat::png},
        {"/tmp/shot.bmp", ImageFormat::png, ImageFormat::png},
        {"/tmp/shot.bmp", ImageFormat::jpg, ImageFormat::jpg},
        {"/tmp/shot", ImageFormat::jpg, ImageFormat::jpg},
        {"/tmp/.png", ImageFormat::jpg, ImageFormat::jpg},  // only dot first: no extension
        {"/tmp/..png", ImageFormat::jpg, ImageFormat::png},
        {"/tmp/shot.", ImageFormat::jpg, ImageFormat::jpg},
        {"/tmp/a.jpg/shot", ImageFormat::png, ImageFormat::png},  // a folder's dot does not count
        {"/tmp/shot.png.jpg", ImageFormat::png, ImageFormat::jpg},
    };
    for (const Case& c : cases) EXPECT_EQ(format_from_extension(c.path, c.fallback), c.format) << c.path;
}

TEST(EncodeForSave, PngIsCopiedAndJpgIsReencoded) {
    const Bytes not_really_png{1, 2, 3};
    EXPECT_EQ(encode_for_save(not_really_png, ImageFormat::png, 90).value(), not_really_png) << "never decoded";
    auto bad = encode_for_save(not_really_png, ImageFormat::jpg, 90);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "PNG data ends early");

    RgbaImage image{8, 8, Bytes(8 * 8 * 4, 0)};
    // The bytes wrap modulo 256 and alpha varies too (39 in the first pixel), so the JPEG
    // comparison below also covers flattening after decoding.
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 13);
    Bytes png = encode_png(image).value();
    EXPECT_EQ(encode_for_save(png, ImageFormat::png, 0).value(), png);
    auto jpeg = encode_for_save(png, ImageFormat::jpg, 90);
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(*jpeg, encode_jpeg(image, 90).value());
    // Qualities outside 1 to 100 reaching the encoder are clamped, not refused.
    EXPECT_EQ(encode_for_save(png, ImageFormat::jpg, 0).value(), encode_jpeg(image, 1).value());
    EXPECT_EQ(encode_for_save(png, ImageFormat::jpg, 255).value(), encode_jpeg(image, 100).value());
    // Without this difference, a quality of 0 clamped to 2 would pass the check above as well.
    EXPECT_NE(encode_jpeg(image, 1).value(), encode_jpeg(image, 2).value());
}

}  // namespace
}  // namespace veltrox
