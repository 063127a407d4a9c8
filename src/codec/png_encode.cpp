#include "codec/png_encode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <png.h>
#include <zlib.h>

#include "codec/codec_errors.h"
#include "codec/libpng_errors.h"

namespace veltrox {
namespace {

struct PngEncodeState {
    RgbaPixels image;
    const PngEncodeOptions* options = nullptr;
    Bytes* out = nullptr;
    char warning[128] = {};
    char error[256] = {};
};

void write_png_bytes(png_structp png, png_bytep data, size_t n) {
    auto* state = static_cast<PngEncodeState*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        state->out->insert(state->out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) png_error(png, kOutOfMemoryText);
}

void flush_png(png_structp) {}

int libpng_filter(PngFilter filter) {
    switch (filter) {
        case PngFilter::none: return PNG_FILTER_NONE;
        case PngFilter::sub: return PNG_FILTER_SUB;
        case PngFilter::up: return PNG_FILTER_UP;
        case PngFilter::average: return PNG_FILTER_AVG;
        case PngFilter::paeth: return PNG_FILTER_PAETH;
        case PngFilter::adaptive: return PNG_ALL_FILTERS;
    }
    return PNG_FILTER_SUB;
}

bool encode_png_rows(png_structp png, png_infop info, PngEncodeState* state) {
    if (setjmp(png_jmpbuf(png))) return false;
    const RgbaPixels& image = state->image;
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, libpng_filter(state->options->filter));
    png_set_compression_level(png, std::clamp(state->options->zlib_level, 0, 9));
    if (state->options->rle_strategy) png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    const size_t stride = size_t{image.width} * 4;
    for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.rgba.data() + y * stride);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Result<Bytes> encode_png(const RgbaImage& image, const PngEncodeOptions& options) {
    return encode_png(RgbaPixels{image.width, image.height, image.rgba}, options);
}

Result<Bytes> encode_png(RgbaPixels image, const PngEncodeOptions& options) {
    if (auto layout = check_layout(image.width, image.height, image.rgba.size()); !layout) return fail(layout.error());
    Bytes out;
    PngEncodeState state;
    state.image = image;
    state.options = &options;
    state.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error<PngEncodeState>,
                                              on_png_warning<PngEncodeState>);
    if (!png) return fail(kOutOfMemoryText);
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return fail(kOutOfMemoryText);
    }
    png_set_write_fn(png, &state, write_png_bytes, flush_png);
    bool encoded = false;
    try {
        out.reserve(image.rgba.size() / 4);
        encoded = encode_png_rows(png, info, &state);
    } catch (const std::bad_alloc&) {
        std::snprintf(state.error, sizeof state.error, "%s", kOutOfMemoryText);
    }
    png_destroy_write_struct(&png, &info);
    if (!encoded) return fail(state.error);
    return out;
}

}  // namespace veltrox
