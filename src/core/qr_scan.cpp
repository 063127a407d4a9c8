/*
 * Answers a call carrying a PNG with a JSON array of the QR texts in the picture. The PNG is
 * reduced to one grey byte per pixel, the only form the decoder is given, and inverted in place
 * for a second read when the first finds nothing. What was found is then sorted by height and
 * reduced to plain strings.
 */
#include "core/qr_scan.h"

#include <algorithm>

#include "core/command_args.h"
#include "codec/png_decode.h"

// Without it the decoder's text() is a wide string.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace veltrox {
namespace {

struct GreyImage {
    int width = 0;
    int height = 0;
    Bytes pixels;  // one byte per pixel, 0 black to 255 white
};

GreyImage to_grey(const RgbaImage& image) {
    // Widening to size_t before multiplying keeps a large picture's pixel count out of 32-bit
    // arithmetic.
    GreyImage grey{static_cast<int>(image.width), static_cast<int>(image.height),
                   Bytes(size_t{image.width} * image.height)};
    for (size_t i = 0; i < grey.pixels.size(); ++i) {
        const uint8_t* px = &image.rgba[i * 4];
        grey.pixels[i] = grey_level(px[0], px[1], px[2]);
    }
    return grey;
}

std::vector<FoundCode> read_codes(const GreyImage& grey) {
    // The view only points at the pixels, so `grey` has to stay alive and unchanged until the read
    // is over.
    ZXing::ImageView view(grey.pixels.data(), grey.width, grey.height, ZXing::ImageFormat::Lum);
    auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
    std::vector<FoundCode> found;
    for (const ZXing::Result& code : ZXing::ReadBarcodes(view, hints)) {
        if (!code.isValid()) continue;
        const auto& corners = code.position();
        // In a rotated code the first corner need not be the highest, so all corners are compared.
        int top = corners[0].y;
        for (const auto& corner : corners) top = std::min(top, corner.y);
        found.push_back({top, code.text()});
    }
    return found;
}

}  // namespace

uint8_t grey_level(uint8_t r, uint8_t g, uint8_t b) {
    // The weights add up to 1000, so white stays 255 and the result always fits a byte; pure red
    // gives 76245 / 1000 = 76.
    return static_cast<uint8_t>((299u * r + 587u * g + 114u * b) / 1000u);
}

std::vector<std::string> texts_top_to_bottom(std::vector<FoundCode> found) {
    std::ranges::stable_sort(found, {}, &FoundCode::top);
    std::vector<std::string> texts;
    texts.reserve(found.size());
    for (FoundCode& code : found) texts.push_back(std::move(code.text));
    return texts;
}

Answer scan_qr(const Call& call) {
    auto body = raw_body(call);
    if (!body) return Answer::failure(body.error());
    auto image = decode_png((*body)->bytes);
    if (!image) return Answer::failure(image.error());
    GreyImage grey = to_grey(*image);
    std::vector<FoundCode> found = read_codes(grey);
    // Light codes on a dark background (dark themes) are only found in the negative.
    if (found.empty()) {
        for (uint8_t& px : grey.pixels) px = static_cast<uint8_t>(255 - px);
        found = read_codes(grey);
    }
    // A picture without codes is answered with an empty array, not a failure.
    Json texts = Json::array();
    for (std::string& text : texts_top_to_bottom(std::move(found))) texts.push_back(std::move(text));
    return Answer::value(std::move(texts));
}

void register_qr_commands(CommandRegistry& commands) { commands.add("scan_qr", Exec::quick, scan_qr); }

}  // namespace veltrox
