// Peak memory of the copy and pin paths for one large page-sent PNG, as a multiple of its RGBA size.
// Run under a display: scripts/with-display.sh build/bench/decoded_memory_bench [width height]
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "linux/gtk_clipboard.h"
#include "linux/x11_clipboard_reader.h"

namespace {

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// The peak resident size from here on starts at the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Noise in the low bits over a gradient: compresses like a photo, so the PNG is a real share of the pixels.
veltrox::RgbaImage make_picture(uint32_t width, uint32_t height) {
    veltrox::RgbaImage image{width, height, veltrox::Bytes(size_t{width} * height * 4)};
    std::mt19937 random(7);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const auto noise = random();
        image.rgba[i] = static_cast<uint8_t>((i / 4 % width) * 255 / width ^ (noise & 15));
        image.rgba[i + 1] = static_cast<uint8_t>((i / 4 / width) * 255 / height ^ (noise >> 4 & 15));
        image.rgba[i + 2] = static_cast<uint8_t>(noise >> 8);
        image.rgba[i + 3] = 255;
    }
    return image;
}

void report(const char* path, long before_kib, size_t rgba_bytes) {
    const double grown = static_cast<double>(status_kib("VmHWM") - before_kib) * 1024;
    std::printf("%-34s peak +%7.0f MB  %.2f × the RGBA size (target ≤ 2.0)\n", path, grown / 1e6, grown / rgba_bytes);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const uint32_t width = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[1])) : 8000;
    const uint32_t height = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 6000;
    veltrox::Bytes png;
    size_t rgba_bytes = 0;
    {
        auto picture = make_picture(width, height);
        rgba_bytes = picture.rgba.size();
        png = *veltrox::encode_png(picture);
    }
    std::printf("%u × %u: RGBA %.0f MB, PNG %.0f MB\n", width, height, rgba_bytes / 1e6, png.size() / 1e6);

    reset_peak();
    long before = status_kib("VmRSS");
    { auto decoded = veltrox::decode_png(png); }
    report("decode alone", before, rgba_bytes);

    // A pin keeps the PNG and decodes only to check it.
    reset_peak();
    before = status_kib("VmRSS");
    { veltrox::Bytes kept = png; auto decoded = veltrox::decode_png(kept); }
    report("pin (PNG kept, checked by decoding)", before, rgba_bytes);

    // A copy: the page's PNG, its pixels, and the clipboard's picture.
    veltrox::GtkClipboard clipboard(std::make_unique<veltrox::X11ClipboardReader>());
    reset_peak();
    before = status_kib("VmRSS");
    {
        veltrox::Bytes body = png;
        auto decoded = veltrox::decode_png(body);
        if (!decoded || !clipboard.write_image(std::move(*decoded))) return 1;
    }
    report("copy (PNG body, pixels, clipboard)", before, rgba_bytes);
    return 0;
}
