// Encoding a synthetic 1920×1080 desktop: which PNG library and settings to ship.
// Run: png_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// VELTROX_BENCH_IMAGE=<png> measures a real grab instead (e.g. `import -window root`).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "codec/jpeg_encode.h"
#include "codec/png_decode.h"
#include "codec/png_encode.h"

#ifdef VELTROX_BENCH_SPNG
#include <spng.h>
#endif

namespace veltrox {
namespace {

// Paints a rectangle of one 0xRRGGBB colour at full opacity. The right and bottom edges are
// clipped to the image, so a rectangle starting beyond them paints nothing; x0 + w and y0 + h must
// fit in 32 bits.
void fill(RgbaImage& image, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint32_t rgb) {
    for (uint32_t y = y0; y < std::min(y0 + h, image.height); ++y)
        for (uint32_t x = x0; x < std::min(x0 + w, image.width); ++x) {
            uint8_t* p = &image.rgba[(size_t{y} * image.width + x) * 4];
            p[0] = rgb >> 16, p[1] = rgb >> 8, p[2] = rgb, p[3] = 255;
        }
}

// Wallpaper gradient, flat windows with title bars, lines of glyph-like text with
// anti-aliased edges, a few icons and a noisy photo: what a desktop grab holds.
RgbaImage synthetic_desktop() {
    constexpr uint32_t w = 1920, h = 1080;
    RgbaImage image{w, h, Bytes(size_t{w} * h * 4)};
    // The gradient touches every pixel, so no zero alpha from the fresh buffer is left. Each
    // channel stays within a byte, which the shifts rely on: red runs from 20 to 79, since 1079 ×
    // 60 / 1080 is 59, green from 40 to 119 and blue from 90 to 149.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            fill(image, x, y, 1, 1, (20 + y * 60 / h) << 16 | (40 + x * 80 / w) << 8 | (90 + (x + y) * 60 / (w + h)));
    // The fixed seed gives the same number sequence on every run, so sizes can be compared. Text,
    // icons and photo all draw from this one generator in turn; an extra draw anywhere changes
    // everything painted after it.
    std::mt19937 random(7);
    struct Window {
        uint32_t x, y, w, h;
    };
    // Later windows cover earlier ones: the second hides the first from x 900 and y 300 on. The
    // last is a bar along the bottom edge, too low for any text line, because 1088 + 14 is already
    // past 1080.
    for (const Window& win : {Window{80, 60, 1100, 760}, Window{900, 300, 900, 650}, Window{0, 1040, 1920, 40}}) {
        fill(image, win.x, win.y, win.w, win.h, 0xF7F7F7);
        fill(image, win.x, win.y, win.w, 32, 0x2B2D31);
        // Text starts 16 rows under the title bar and advances 20 rows at a time; the + 14 keeps
        // the 12-row glyphs inside the window. The first window gets 35 lines, at rows 108 to 788.
        for (uint32_t line = win.y + 48; line + 14 < win.y + win.h; line += 20) {
            uint32_t x = win.x + 16;
            // The remainder is at most win.w - 61, so a line ends at least 21 pixels before the
            // window's right edge. A window with text must be wider than 60, or the modulus is
            // zero or wraps.
            const uint32_t end = win.x + 40 + random() % (win.w - 60);
            while (x + 8 < end) {
                const uint32_t word = 3 + random() % 8;
                // A word is 3 to 10 cells of 8 pixels, with the eighth column left blank between
                // glyphs. The end is tested again here because a word can reach it halfway
                // through.
                for (uint32_t g = 0; g < word && x + 8 < end; ++g, x += 8)
                    for (uint32_t gy = 0; gy < 12; ++gy)
                        for (uint32_t gx = 0; gx < 7; ++gx)
                            if (random() % 3 == 0) {
                                const uint32_t ink = random() % 2 ? 0x202020 : 0x8A8A8A;
                                fill(image, x + gx, line + gy, 1, 1, ink);
                            }
                x += 8;
            }
        }
    }
    // Every pixel of the 14 icons has its own random colour, which leaves filters and deflate
    // almost nothing to gain there.
    for (uint32_t i = 0; i < 14; ++i)
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) fill(image, 1250 + x, 80 + i * 48 + y, 1, 1, random() & 0xFFFFFF);
    // Painted last, so the photo covers the text and the icon pixels that lie under x 1000 to
    // 1399, y 400 to 699.
    std::normal_distribution<double> grain(0, 12);
    for (uint32_t y = 0; y < 300; ++y)
        for (uint32_t x = 0; x < 400; ++x) {
            // The ramp gives 120 to 179 before the grain is added. Without the clamp, a far
            // outlier could leave the byte range and spill into the neighbouring channels when
            // shifted; a v of 150 gives red 150, green 75 and blue 105.
            const int v = std::clamp(static_cast<int>(120 + 60 * ((x + y) % 97) / 97.0 + grain(random)), 0, 255);
            fill(image, 1000 + x, 400 + y, 1, 1, static_cast<uint32_t>(v) << 16 | (v / 2) << 8 | (255 - v));
        }
    return image;
}

// A path that cannot be read yields empty bytes, which fail to decode, so a mistyped file name
// aborts the run instead of quietly measuring the synthetic picture.
RgbaImage bench_image() {
    const char* file = std::getenv("VELTROX_BENCH_IMAGE");
    if (!file) return synthetic_desktop();
    std::ifstream in(file, std::ios::binary);
    const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = decode_png(png);
    if (!image) std::abort();
    return std::move(*image);
}

// Built on the first call and then shared, so every codec and setting works on identical pixels.
const RgbaImage& desktop() {
    static const RgbaImage image = bench_image();
    return image;
}

// The counter holds the size of the last encode, in units of 1000 bytes, so each row shows what
// its speed costs in size.
void encode_with(benchmark::State& state, PngEncodeOptions options) {
    size_t size = 0;
    for (auto _ : state) {
        auto png = encode_png(desktop(), options);
        if (!png) state.SkipWithError(png.error().c_str());
        size = png ? png->size() : 0;
        benchmark::DoNotOptimize(png);
    }
    state.counters["kB"] = static_cast<double>(size) / 1000;
}

// The PNG is made before the loop, so only decoding is timed, including the release of each
// decoded image.
void decode_ours(benchmark::State& state) {
    const Bytes png = encode_png(desktop()).value();
    for (auto _ : state) benchmark::DoNotOptimize(decode_png(png));
}

// The time includes the flattening onto white that encode_jpeg does row by row.
void jpeg_90(benchmark::State& state) {
    size_t size = 0;
    for (auto _ : state) {
        auto jpeg = encode_jpeg(desktop(), 90);
        size = jpeg ? jpeg->size() : 0;
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["kB"] = static_cast<double>(size) / 1000;
}

#ifdef VELTROX_BENCH_SPNG
void encode_spng(benchmark::State& state, int level, int filters) {
    const RgbaImage& image = desktop();
    size_t size = 0;
    for (auto _ : state) {
        // A context encodes one image, so each iteration pays for creating and freeing its own.
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_ihdr ihdr{image.width, image.height, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
        spng_set_ihdr(ctx, &ihdr);
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
        spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
        if (spng_encode_image(ctx, image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
            state.SkipWithError("spng failed");
        int error = 0;
        // The buffer now belongs to the caller, so it is released separately from the context.
        void* png = spng_get_png_buffer(ctx, &size, &error);
        std::free(png);
        spng_ctx_free(ctx);
    }
    state.counters["kB"] = static_cast<double>(size) / 1000;
}
BENCHMARK_CAPTURE(encode_spng, level1_all_filters, 1, SPNG_FILTER_CHOICE_ALL)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_spng, level1_sub, 1, SPNG_FILTER_CHOICE_SUB)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_CAPTURE(encode_with, libpng_sub_level1_shipped, PngEncodeOptions{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_with, libpng_sub_level1_rle, PngEncodeOptions{PngFilter::sub, 1, true})
    ->Unit(benchmark::kMillisecond);
// Together with the up, paeth and adaptive rows below, this differs only in the filter, so their
// differences show the filter's effect at level 1.
BENCHMARK_CAPTURE(encode_with, libpng_none_level1, PngEncodeOptions{PngFilter::none, 1, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_with, libpng_up_level1, PngEncodeOptions{PngFilter::up, 1, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_with, libpng_paeth_level1, PngEncodeOptions{PngFilter::paeth, 1, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_with, libpng_adaptive_level1, PngEncodeOptions{PngFilter::adaptive, 1, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_with, libpng_sub_level3, PngEncodeOptions{PngFilter::sub, 3, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encode_with, libpng_adaptive_level6, PngEncodeOptions{PngFilter::adaptive, 6, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(decode_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(jpeg_90)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrox

BENCHMARK_MAIN();
