/*
 * Decodes a PNG held in memory into 8-bit RGBA, whatever its colour type and depth. decode_png
 * owns the libpng structs and the image, and PngDecodeState carries the input, limits, output and
 * messages to decode_png_rows and the callbacks. libpng errors jump back into decode_png_rows,
 * while a failed vector allocation arrives in decode_png as an exception; both end in the same
 * clean-up and a failure text.
 */
#include "codec/png_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <png.h>

#include "codec/codec_errors.h"
#include "codec/libpng_errors.h"

namespace veltrox {
namespace {

// Deflate never expands data more than this, so a stream can never decode to more than this many times its size.
constexpr uint64_t kMaxInflateRatio = 1032;

struct PngDecodeState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    const PngLimits* limits = nullptr;
    Bytes* rgba = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    // The shared libpng handlers use these two by name and take their sizeof, so they must remain
    // arrays.
    char warning[128] = {};
    char error[256] = {};
};

void read_png_bytes(png_structp png, png_bytep out, size_t n) {
    auto* state = static_cast<PngDecodeState*>(png_get_io_ptr(png));
    // offset never exceeds size, so the subtraction cannot wrap, as offset + n could. png_error
    // does not return, so the copy below runs only when n bytes are left.
    if (n > state->size - state->offset) png_error(png, "PNG data ends early");
    std::memcpy(out, state->data + state->offset, n);
    state->offset += n;
}

bool decode_png_rows(png_structp png, png_infop info, PngDecodeState* state) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Bounds each side while the header is read; the product of the sides is checked separately
    // below.
    png_set_user_limits(png, state->limits->max_side, state->limits->max_side);
    png_set_chunk_malloc_max(png, size_t{16} << 20);
    // Only the chunks that make pixels are read; the rest cannot cost memory or fail us.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);

    state->width = png_get_image_width(png, info);
    state->height = png_get_image_height(png, info);
    // Multiplied in 64 bits so it cannot wrap. With a side limit of 2048 and a pixel limit of
    // 1048576, a 2048 × 2048 image passes the side check but is refused here, before any pixel
    // memory is taken.
    if (uint64_t{state->width} * state->height > state->limits->max_pixels) {
        std::snprintf(state->error, sizeof state->error, "%s", image_too_large_text(state->width, state->height).c_str());
        return false;
    }
    // The source format is read before png_read_update_info, which rewrites info to describe the
    // converted rows.
    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    const uint64_t source_bits_per_pixel = uint64_t{png_get_channels(png, info)} * static_cast<uint64_t>(bit_depth);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Together these conversions turn every source format into four bytes per pixel. One-bit grey,
    // for instance, is widened to 8 bits, spread to RGB and given alpha 255. The filler is added
    // only where neither an alpha channel nor tRNS supplies alpha.
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (has_trns) png_set_tRNS_to_alpha(png);
    if (bit_depth == 16) png_set_scale_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(color_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t stride = size_t{state->width} * 4;
    // png_read_row writes this many bytes per row, so any other length would break the row offsets
    // used below.
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row layout after conversion");
    const size_t total = stride * state->height;
    Bytes& rgba = *state->rgba;
    if (passes > 1) {
        // Interlaced rows are revisited by every pass, so the whole image must exist.
        rgba.resize(total);
        for (int pass = 0; pass < passes; ++pass)
            for (uint32_t y = 0; y < state->height; ++y) png_read_row(png, rgba.data() + y * stride, nullptr);
    } else {
        // Reserved once, so the rows never move while the image grows; a header that promises more than its
        // compressed bytes can hold only gets what those bytes could ever decode to.
        const uint64_t most_decodable = kMaxInflateRatio * state->size * 32 / std::max<uint64_t>(source_bits_per_pixel, 1);
        // Scales the source bits to 32 output bits per pixel. A 1000-byte file claiming 10000 ×
        // 10000 one-bit grey pixels reserves 1032 × 1000 × 32 = 33024000 bytes, not the claimed
        // 400000000. The minimum is one row.
        rgba.reserve(static_cast<size_t>(std::min<uint64_t>(total, std::max<uint64_t>(most_decodable, stride))));
        for (uint32_t y = 0; y < state->height; ++y) {
            // Grows one row at a time, so a file that ends early fails before the rows after it
            // are filled.
            rgba.resize((y + 1) * stride);
            png_read_row(png, rgba.data() + y * stride, nullptr);
        }
    }
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::string image_too_large_text(uint32_t width, uint32_t height) {
    return "이미지가 너무 큽니다: " + std::to_string(width) + "×" + std::to_string(height) + " 픽셀";
}

Result<RgbaImage> decode_png(std::span<const uint8_t> png_bytes, const PngLimits& limits) {
    RgbaImage image;
    PngDecodeState state;
    state.data = png_bytes.data();
    state.size = png_bytes.size();
    state.limits = &limits;
    state.rgba = &image.rgba;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error<PngDecodeState>,
                                             on_png_warning<PngDecodeState>);
    if (!png) return fail(kOutOfMemoryText);
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail(kOutOfMemoryText);
    }
    png_set_read_fn(png, &state, read_png_bytes);
    bool decoded = false;
    try {
        decoded = decode_png_rows(png, info, &state);
    } catch (const std::bad_alloc&) {
        // The vector grows in decode_png_rows itself, not in a libpng callback, so this exception
        // never passes through libpng's C frames.
        std::snprintf(state.error, sizeof state.error, "%s", kOutOfMemoryText);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) return fail(state.error);
    image.width = state.width;
    image.height = state.height;
    return image;
}

}  // namespace veltrox
