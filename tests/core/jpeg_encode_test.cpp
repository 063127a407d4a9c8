/*
 * Tests flattening and JPEG encoding from the outside: the encoder's bytes are searched for
 * markers and table values, then decoded again with plain libjpeg calls. decode_jpeg turns
 * libjpeg's fatal errors into a false result, so a broken stream fails one test without ending the
 * test program.
 */
#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "codec/jpeg_encode.h"
#include "core/sample_images.h"

namespace veltrox {
namespace {

// A JPEG decoded by libjpeg directly, independent of our encoder's code.
struct DecodedJpeg {
    uint32_t width = 0, height = 0;
    Bytes rgb;
    bool progressive = false;
};

// base must stay the first member: libjpeg hands back only a pointer to it, and error_exit casts
// that pointer to the whole struct to reach jump.
struct JpegTestError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

bool decode_jpeg(const Bytes& jpeg, DecodedJpeg* out) {
    jpeg_decompress_struct cinfo{};
    JpegTestError error{};
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegTestError*>(c->err)->jump, 1); };
    // Has to come before the first libjpeg call that can fail, since error_exit jumps here and
    // must not return to the library.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Set after jpeg_read_header, which fills in a default, and before jpeg_start_decompress,
    // which fixes the output format.
    cinfo.out_color_space = JCS_RGB;
    out->progressive = cinfo.progressive_mode;
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->rgb.resize(size_t{out->width} * out->height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline moves on with each row read, so the target row is worked out anew every
        // time.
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
    // 33 × 17 is no multiple of the 8 × 8 block, so the padding the encoder needs must not show in
    // the decoded size.
    RgbaImage image = make_image(33, 17);
    struct Case {
        int quality;
        // Scaled values are kept within 1 to 255. At quality 1 the scale is 5000 per cent, so 16
        // becomes 800 and is stored as 255; at 100 the scale is 0 and the value is raised to 1. At
        // 90, 20 per cent of 16 is 3.2, stored as 3.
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
        // Marker and segment length take two bytes each, so the identifier starts at offset 4. The
        // explicit count of 5 keeps its closing zero byte.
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
        // One step of difference is allowed for rounding in the colour conversion and the
        // transform.
        for (uint8_t v : decoded.rgb) ASSERT_NEAR(v, c.grey, 1) << "alpha " << int(c.rgba[3]);
    }
}

TEST(JpegEncode, DimensionsTheEncoderCannotTakeFailWithItsText) {
    // The buffer matches the dimensions, so only the width, one above the limit, can be the cause;
    // the last check shows that 65500 itself passes.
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
