#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include <jpeglib.h>

#include "core/image_codec.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

const std::filesystem::path kCorpus = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "png";

Bytes corpus_file(const std::string& name) {
    std::string text = read_file(kCorpus / name);
    return Bytes(text.begin(), text.end());
}

RgbaImage make_image(uint32_t width, uint32_t height) {
    RgbaImage image{width, height, Bytes(size_t{width} * height * 4)};
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>((i * 7919) >> 3);
    return image;
}

// A JPEG decoded by libjpeg directly, independent of our encoder's code.
struct DecodedJpeg {
    uint32_t width = 0, height = 0;
    Bytes rgb;
    bool progressive = false;
};

struct JpegTestError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

bool decode_jpeg(const Bytes& jpeg, DecodedJpeg* out) {
    jpeg_decompress_struct cinfo{};
    JpegTestError error{};
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegTestError*>(c->err)->jump, 1); };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    out->progressive = cinfo.progressive_mode;
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->rgb.resize(size_t{out->width} * out->height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->rgb.data() + size_t{cinfo.output_scanline} * out->width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Offset of the first marker 0xFF `code`, or npos.
size_t find_marker(const Bytes& jpeg, uint8_t code) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return std::string::npos;
}

TEST(PngDecode, EveryColourTypeMatchesTheGeneratorsPixels) {
    for (const char* name : {"rgba8", "rgb16", "grey1", "grey_alpha8", "palette2_trns", "rgba8_interlaced"}) {
        SCOPED_TRACE(name);
        Bytes expected = corpus_file(std::string("valid_") + name + ".rgba");
        ASSERT_GE(expected.size(), 8u);
        auto image = decode_png(corpus_file(std::string("valid_") + name + ".png"));
        ASSERT_TRUE(image) << image.error();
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
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(decode_png(std::span(good).first(length))) << "length " << length;
}

TEST(PngDecode, LimitsRefuseBeforeDecoding) {
    Bytes png = encode_png(make_image(40, 30)).value();
    EXPECT_TRUE(decode_png(png, {.max_side = 40, .max_pixels = 1200}));
    auto by_side = decode_png(png, {.max_side = 39, .max_pixels = 1200});
    ASSERT_FALSE(by_side);
    EXPECT_NE(by_side.error().find("exceeds user limit"), std::string::npos) << by_side.error();
    auto by_area = decode_png(png, {.max_side = 40, .max_pixels = 1199});
    ASSERT_FALSE(by_area);
    EXPECT_EQ(by_area.error(), "이미지가 너무 큽니다: 40×30 픽셀");
}

TEST(PngEncode, RoundTripsAtEverySettingWithTheFixedHeader) {
    const PngEncodeOptions settings[] = {
        {}, {PngFilter::none, 0, false}, {PngFilter::up, 9, false}, {PngFilter::average, 6, false},
        {PngFilter::paeth, 1, true}, {PngFilter::adaptive, 3, false},
    };
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 5}, {257, 2}, {64, 64}};
    for (const auto& [w, h] : sizes) {
        RgbaImage image = make_image(w, h);
        for (const PngEncodeOptions& options : settings) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " filter " << static_cast<int>(options.filter));
            auto png = encode_png(image, options);
            ASSERT_TRUE(png) << png.error();
            // IHDR: width, height, depth 8, colour type 6 (RGBA), no interlace.
            ASSERT_GT(png->size(), 33u);
            EXPECT_EQ(Bytes(png->begin() + 24, png->begin() + 29), (Bytes{8, 6, 0, 0, 0}));
            auto back = decode_png(*png);
            ASSERT_TRUE(back) << back.error();
            EXPECT_EQ(back->width, w);
            EXPECT_EQ(back->height, h);
            EXPECT_EQ(back->rgba, image.rgba);
        }
    }
}

TEST(PngEncode, RefusesAnImageWhosePixelsDoNotMatchItsSize) {
    const RgbaImage bad[] = {{2, 2, Bytes(15)}, {0, 0, {}}, {0, 5, {}}};
    for (const RgbaImage& image : bad) EXPECT_FALSE(encode_png(image));
}

TEST(Flatten, OntoWhiteWithTruncatingDivision) {
    struct Case {
        std::array<uint8_t, 4> rgba;
        std::array<uint8_t, 3> rgb;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255}},        // fully transparent: white
        {{10, 20, 30, 0}, {255, 255, 255}},     // colour of a transparent pixel is lost
        {{0, 0, 0, 128}, {127, 127, 127}},      // (255 × 127) / 255
        {{0, 0, 0, 255}, {0, 0, 0}},
        {{200, 100, 50, 255}, {200, 100, 50}},  // opaque: unchanged
        {{100, 0, 255, 1}, {254, 254, 255}},    // (255 × 254 + 100) / 255 = 254
        {{255, 255, 255, 77}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        RgbaImage image{1, 1, Bytes(c.rgba.begin(), c.rgba.end())};
        EXPECT_EQ(flatten_onto_white(image), Bytes(c.rgb.begin(), c.rgb.end()))
            << int(c.rgba[0]) << "," << int(c.rgba[1]) << "," << int(c.rgba[2]) << "," << int(c.rgba[3]);
    }
}

TEST(JpegEncode, BaselineJfifWithTheStandardTablesScaledByQuality) {
    RgbaImage image = make_image(33, 17);
    struct Case {
        int quality;
        uint8_t first_luma, second_luma;  // quantisation values in zig-zag order
    };
    // The standard luminance table starts 16, 11; scale 5000/q below 50, else 200 − 2q (per cent).
    const Case cases[] = {{50, 16, 11}, {100, 1, 1}, {25, 32, 22}, {90, 3, 2}, {1, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        auto jpeg = encode_jpeg(image, c.quality);
        ASSERT_TRUE(jpeg) << jpeg.error();
        EXPECT_EQ(find_marker(*jpeg, 0xD8), 0u);
        size_t app0 = find_marker(*jpeg, 0xE0);
        ASSERT_NE(app0, std::string::npos);
        EXPECT_EQ(std::string(jpeg->begin() + app0 + 4, jpeg->begin() + app0 + 9), std::string("JFIF\0", 5));
        EXPECT_NE(find_marker(*jpeg, 0xC0), std::string::npos) << "baseline frame header";
        EXPECT_EQ(find_marker(*jpeg, 0xC2), std::string::npos);
        size_t dqt = find_marker(*jpeg, 0xDB);
        ASSERT_NE(dqt, std::string::npos);
        EXPECT_EQ((*jpeg)[dqt + 4], 0) << "8-bit table 0";
        EXPECT_EQ((*jpeg)[dqt + 5], c.first_luma);
        EXPECT_EQ((*jpeg)[dqt + 6], c.second_luma);
        EXPECT_EQ(Bytes(jpeg->end() - 2, jpeg->end()), (Bytes{0xFF, 0xD9}));
        DecodedJpeg decoded;
        ASSERT_TRUE(decode_jpeg(*jpeg, &decoded));
        EXPECT_EQ(decoded.width, 33u);
        EXPECT_EQ(decoded.height, 17u);
        EXPECT_FALSE(decoded.progressive);
    }
}

TEST(JpegEncode, TransparencyIsFlattenedOntoWhite) {
    struct Case {
        std::array<uint8_t, 4> rgba;
        int grey;
    };
    const Case cases[] = {{{0, 0, 0, 0}, 255}, {{0, 0, 0, 128}, 127}, {{0, 0, 0, 255}, 0}};
    for (const Case& c : cases) {
        RgbaImage image{16, 16, {}};
        for (int i = 0; i < 256; ++i) image.rgba.insert(image.rgba.end(), c.rgba.begin(), c.rgba.end());
        DecodedJpeg decoded;
        ASSERT_TRUE(decode_jpeg(encode_jpeg(image, 100).value(), &decoded));
        for (uint8_t v : decoded.rgb) ASSERT_NEAR(v, c.grey, 1) << "alpha " << int(c.rgba[3]);
    }
}

TEST(JpegEncode, DimensionsTheEncoderCannotTakeFailWithItsText) {
    auto too_wide = encode_jpeg(RgbaImage{65501, 1, Bytes(65501 * 4)}, 90);
    ASSERT_FALSE(too_wide);
    EXPECT_NE(too_wide.error().find("65500"), std::string::npos) << too_wide.error();
    auto empty = encode_jpeg(RgbaImage{0, 0, {}}, 90);
    ASSERT_FALSE(empty);
    EXPECT_FALSE(empty.error().empty());
    EXPECT_TRUE(encode_jpeg(RgbaImage{65500, 1, Bytes(65500 * 4)}, 90));
}

}  // namespace
}  // namespace veltrox
