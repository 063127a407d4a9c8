/*
 * Draws real QR codes on a canvas, encodes it as PNG and hands it to scan_qr as a raw body, then
 * checks the JSON array of texts or the error that comes back. Two more tests call
 * texts_top_to_bottom and grey_level directly, which pins the order of ties and the rounding of
 * the luma without a picture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/png_encode.h"
#include "core/qr_scan.h"

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace veltrox {
namespace {

constexpr uint8_t kWhite = 255;
constexpr uint8_t kBlack = 0;

struct Placed {
    std::string text;
    uint32_t x = 0;
    uint32_t y = 0;
};

// A canvas of `background` with real QR codes drawn in the opposite shade, 4 pixels per module.
Bytes picture_with_codes(uint32_t width, uint32_t height, const std::vector<Placed>& codes,
                         uint8_t background = kWhite) {
    RgbaImage image{width, height, Bytes(size_t{width} * height * 4, background)};
    const uint8_t ink = static_cast<uint8_t>(255 - background);
    for (const Placed& code : codes) {
        // Size 0 × 0 with margin 0 gives one matrix cell per module and no quiet zone. The clear
        // border a reader needs comes from the canvas, so codes must be placed away from its edges
        // and from each other.
        ZXing::BitMatrix modules = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                       .setEncoding(ZXing::CharacterSet::UTF8)
                                       .setMargin(0)
                                       .encode(code.text, 0, 0);
        constexpr int kScale = 4;
        for (int my = 0; my < modules.height(); ++my)
            for (int mx = 0; mx < modules.width(); ++mx) {
                if (!modules.get(mx, my)) continue;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx) {
                        // Nothing here checks bounds, so a code must fit the canvas. At (20, 20)
                        // on a canvas 400 wide, module (1, 0) starts at byte (20 * 400 + 20 + 4) *
                        // 4 = 32096.
                        size_t at = (size_t{code.y + my * kScale + dy} * width + code.x + mx * kScale + dx) * 4;
                        image.rgba[at] = image.rgba[at + 1] = image.rgba[at + 2] = ink;
                    }
            }
    }
    // The background value also filled the alpha bytes, so a black canvas would be fully
    // transparent without this pass.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    auto png = encode_png(image);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a failed encode goes on with empty bytes.
    EXPECT_TRUE(png) << png.error();
    return png ? *png : Bytes{};
}

Answer scan(Bytes png) { return scan_qr(Call{"scan_qr", "overlay-0", RawBody{std::move(png), {}}}); }

TEST(QrScan, AnswersTheCodesTopToBottom) {
    struct Case {
        const char* name;
        std::vector<Placed> codes;
        Json expected;
    };
    const Case cases[] = {
        {"upper is first written", {{"upper", 20, 20}, {"lower", 30, 200}}, Json{"upper", "lower"}},
        {"upper sits right of the lower", {{"lower", 20, 200}, {"upper", 200, 20}}, Json{"upper", "lower"}},
        {"same code twice side by side", {{"twice", 20, 40}, {"twice", 200, 40}}, Json{"twice", "twice"}},
        {"Korean text", {{"한글 코드", 40, 40}}, Json{"한글 코드"}},
        {"no code", {}, Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = scan(picture_with_codes(400, 360, c.codes));
        ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
        EXPECT_EQ(answer.json, c.expected);
    }
}

TEST(QrScan, ReadsALightCodeOnADarkBackground) {
    Answer answer = scan(picture_with_codes(240, 240, {{"dark theme", 40, 40}}, kBlack));
    ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
    // The braces build an array of one text, not a bare string.
    EXPECT_EQ(answer.json, Json{"dark theme"});
}

TEST(QrScan, OrdersByTopKeepingTheFoundOrderOnTies) {
    EXPECT_EQ(texts_top_to_bottom({{90, "b"}, {10, "a"}, {50, "tie 1"}, {50, "tie 2"}}),
              (std::vector<std::string>{"a", "tie 1", "tie 2", "b"}));
}

TEST(QrScan, RefusesBodiesThatAreNotPngImages) {
    Answer json_body = scan_qr(Call{"scan_qr", "overlay-0", Json::object()});
    ASSERT_EQ(json_body.kind, Answer::Kind::error);
    EXPECT_EQ(json_body.error, "이미지 데이터가 없습니다");

    const std::string text = "plain text, not a picture";
    Answer not_png = scan(Bytes(text.begin(), text.end()));
    ASSERT_EQ(not_png.kind, Answer::Kind::error);
    EXPECT_NE(not_png.error.find("Not a PNG file"), std::string::npos) << not_png.error;
}

TEST(QrScan, GreyIsTheTruncatedIntegerLuma) {
    struct Case {
        uint8_t r, g, b, grey;
    };
    // Pure green separates truncating from rounding: 255 * 0.587 = 149.685 must give 149. The
    // three primaries add up to 254, yet white must give 255, so the fraction may be dropped once
    // from the sum and not per channel.
    const Case cases[] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 76}, {0, 255, 0, 149}, {0, 0, 255, 29}};
    for (const Case& c : cases) EXPECT_EQ(grey_level(c.r, c.g, c.b), c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

}  // namespace
}  // namespace veltrox
