/*
 * Encodes generated pictures with varied settings and decodes them again, expecting identical size
 * and pixels, so no setting may lose data. It also fixes the header fields and the inputs the
 * encoder must refuse.
 */
#include <gtest/gtest.h>

#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "core/sample_images.h"

namespace veltrox {
namespace {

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
            // The signature, chunk length and chunk type take 16 bytes and the two sizes 8 more,
            // so depth starts at byte 24. The row filter in the options does not show here, as the
            // header's filter method is 0 for each of them.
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
    // A 2x2 image needs 16 bytes, so 15 is one short. The other two have the right length, zero,
    // and must be refused for their empty sides.
    const RgbaImage bad[] = {{2, 2, Bytes(15)}, {0, 0, {}}, {0, 5, {}}};
    for (const RgbaImage& image : bad) EXPECT_FALSE(encode_png(image));
}

}  // namespace
}  // namespace veltrox
