/*
 * Converts between RGBA images and PNG or JPEG bytes in memory, and flattens transparency onto
 * white. Each public codec function sets up a state struct and the library's own objects, runs a
 * row function that does the library calls, then cleans up and turns the outcome into a Result.
 * Callbacks reach the state through the pointer the library carries: they move bytes, record
 * messages and jump back to the row function on an error. Running out of memory in the C++
 * containers is caught separately and reported as an ordinary failure.
 */
#include "core/image_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

// libpng and libjpeg report errors by longjmp. Every function below that calls
// setjmp keeps no object with a destructor and reads no local after the jump;
// the state it works on lives in a struct owned by its caller.

namespace veltrox {
namespace {

constexpr const char* kOutOfMemoryText = "메모리가 부족합니다";
// Enough for one row of a stitched image without reserving gigabytes for a lying header.
constexpr size_t kInitialReserve = size_t{64} << 20;

// Lives in decode_png's frame, so the size and error text written here remain readable after a
// jump out of libpng.
struct PngDecodeState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Never exceeds size; read_png_bytes relies on this when it subtracts.
    size_t offset = 0;
    const PngLimits* limits = nullptr;
    Bytes* rgba = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    char warning[128] = {};
    char error[256] = {};
};

struct PngEncodeState {
    const RgbaImage* image = nullptr;
    const PngEncodeOptions* options = nullptr;
    Bytes* out = nullptr;
    char warning[128] = {};
    char error[256] = {};
};

// Stores the text in the state and jumps to the setjmp of the running row function. libpng
// requires that its error handler does not return.
template <typename State>
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    // libpng names what is wrong with a header in a warning just before its generic error.
    if (state->warning[0])
        std::snprintf(state->error, sizeof state->error, "%s: %s", message, state->warning);
    else
        std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// Keeps just the latest warning, cut to the buffer, for on_png_error to append.
template <typename State>
void on_png_warning(png_structp png, png_const_charp message) {
    auto* state = static_cast<State*>(png_get_error_ptr(png));
    std::snprintf(state->warning, sizeof state->warning, "%s", message);
}

void read_png_bytes(png_structp png, png_bytep out, size_t n) {
    auto* state = static_cast<PngDecodeState*>(png_get_io_ptr(png));
    // Comparing with the remaining bytes, rather than adding n to the offset, cannot overflow.
    if (n > state->size - state->offset) png_error(png, "PNG data ends early");
    std::memcpy(out, state->data + state->offset, n);
    state->offset += n;
}

void write_png_bytes(png_structp png, png_bytep data, size_t n) {
    auto* state = static_cast<PngEncodeState*>(png_get_io_ptr(png));
    // A C++ exception must not travel through libpng's C frames, so it is caught here. The error
    // is raised only after the catch block has ended, since png_error jumps away and would
    // otherwise leave the handler unfinished.
    bool stored = true;
    try {
        state->out->insert(state->out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) png_error(png, kOutOfMemoryText);
}

// Memory output has nothing to flush, but a null pointer would make libpng use its stdio flush on
// the state as if it were a FILE.
void flush_png(png_structp) {}

// Returns false with state->error filled, either directly or through the jump. A std::bad_alloc
// from the pixel buffer leaves as an exception and is caught in decode_png.
bool decode_png_rows(png_structp png, png_infop info, PngDecodeState* state) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Must precede png_read_info, which checks the header against these limits.
    png_set_user_limits(png, state->limits->max_side, state->limits->max_side);
    png_set_chunk_malloc_max(png, size_t{16} << 20);
    // Only the chunks that make pixels are read; the rest cannot cost memory or fail us.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);

    state->width = png_get_image_width(png, info);
    state->height = png_get_image_height(png, info);
    // The side limits alone would still allow huge areas. With the default limits 8192×65535 =
    // 536,862,720 pixels pass, being under 536,870,912, while 8193×65535 is refused.
    if (uint64_t{state->width} * state->height > state->limits->max_pixels) {
        std::snprintf(state->error, sizeof state->error, "이미지가 너무 큽니다: %u×%u 픽셀", state->width,
                      state->height);
        return false;
    }
    // The steps below bring each format to four 8-bit channels. A 4-bit gray image without tRNS is
    // widened to 8 bits, spread to RGB and given alpha 255; a 16-bit RGBA image is only scaled
    // down.
    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (has_trns) png_set_tRNS_to_alpha(png);
    if (bit_depth == 16) png_set_scale_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque alpha is added only where neither the colour type nor a tRNS chunk supplies one; a
    // second alpha would break the four-byte pixel.
    if (!(color_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Gives 1 for a plain image and 7 for an Adam7 one. It has to be called before
    // png_read_update_info, which fixes the row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t stride = size_t{state->width} * 4;
    // Rows are written at this stride, so a longer row would run past its place in the buffer.
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row layout after conversion");
    const size_t total = stride * state->height;
    Bytes& rgba = *state->rgba;
    if (passes > 1) {
        // Interlaced rows are revisited by every pass, so the whole image must exist.
        rgba.resize(total);
        for (int pass = 0; pass < passes; ++pass)
            for (uint32_t y = 0; y < state->height; ++y) png_read_row(png, rgba.data() + y * stride, nullptr);
    } else {
        // Grows with the rows that really decode, so a truncated body never costs its announced size.
        rgba.reserve(std::min(total, std::max(kInitialReserve, stride)));
        // The reserve usually covers the whole image: 1920×1080 needs 8,294,400 bytes, well under
        // kInitialReserve, so these resizes do not reallocate.
        for (uint32_t y = 0; y < state->height; ++y) {
            rgba.resize((y + 1) * stride);
            png_read_row(png, rgba.data() + y * stride, nullptr);
        }
    }
    // Reads on to the end chunk, so data cut off after the last row still counts as a failure.
    png_read_end(png, nullptr);
    return true;
}

int libpng_filter(PngFilter filter) {
    switch (filter) {
        case PngFilter::none: return PNG_FILTER_NONE;
        case PngFilter::sub: return PNG_FILTER_SUB;
        case PngFilter::up: return PNG_FILTER_UP;
        case PngFilter::average: return PNG_FILTER_AVG;
        case PngFilter::paeth: return PNG_FILTER_PAETH;
        // Lets libpng choose among the filters for each row.
        case PngFilter::adaptive: return PNG_ALL_FILTERS;
    }
    return PNG_FILTER_SUB;
}

// Expects an image that passed check_layout, because row addresses are computed from width and
// height alone. A zero side passes that check but is refused by png_set_IHDR, which ends here as
// false.
bool encode_png_rows(png_structp png, png_infop info, PngEncodeState* state) {
    if (setjmp(png_jmpbuf(png))) return false;
    const RgbaImage& image = *state->image;
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, libpng_filter(state->options->filter));
    // zlib levels run from 0 to 9; values outside are pulled to the nearer end.
    png_set_compression_level(png, std::clamp(state->options->zlib_level, 0, 9));
    if (state->options->rle_strategy) png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    const size_t stride = size_t{image.width} * 4;
    for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.rgba.data() + y * stride);
    png_write_end(png, nullptr);
    return true;
}

// Blends over white in integers. Channel 100 at alpha 128 gives (255 × 127 + 100 × 128) / 255 =
// 177; alpha 0 gives 255 and alpha 255 leaves the channel unchanged.
void flatten_row(const uint8_t* rgba, uint8_t* rgb, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const unsigned a = rgba[3];
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>((255 * (255 - a) + rgba[c] * a) / 255);
    }
}

// base has to stay the first member: libjpeg knows only its address, and on_jpeg_error casts that
// back to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. The message is formatted before
// the jump, while cinfo still describes the error.
[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Drops warnings and trace messages that libjpeg would otherwise print to stderr.
void on_jpeg_message(j_common_ptr, int) {}

// Must not be copied or moved once encoding starts, since cinfo points at the error manager and
// output fields beside it.
struct JpegEncodeState {
    jpeg_compress_struct cinfo{};
    JpegErrorManager error{};
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Bytes row;
};

bool encode_jpeg_rows(JpegEncodeState* state, const RgbaImage* image, int quality) {
    // The error manager is installed before jpeg_create_compress, because creation itself can
    // already report an error. setjmp likewise comes before the first call that may jump.
    state->cinfo.err = jpeg_std_error(&state->error.base);
    state->error.base.error_exit = on_jpeg_error;
    state->error.base.emit_message = on_jpeg_message;
    if (setjmp(state->error.jump)) return false;
    jpeg_create_compress(&state->cinfo);
    state->created = true;
    jpeg_mem_dest(&state->cinfo, &state->buffer, &state->size);
    state->cinfo.image_width = image->width;
    state->cinfo.image_height = image->height;
    state->cinfo.input_components = 3;
    state->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&state->cinfo);
    jpeg_set_quality(&state->cinfo, quality, TRUE);
    jpeg_start_compress(&state->cinfo, TRUE);
    const size_t stride = size_t{image->width} * 4;
    // jpeg_write_scanlines advances next_scanline, which makes it the loop counter. Each row is
    // flattened into the same three-byte-per-pixel buffer, so no full RGB copy of the image is
    // needed.
    while (state->cinfo.next_scanline < state->cinfo.image_height) {
        flatten_row(image->rgba.data() + state->cinfo.next_scanline * stride, state->row.data(), image->width);
        JSAMPROW row = state->row.data();
        jpeg_write_scanlines(&state->cinfo, &row, 1);
    }
    // Writes out the remaining data, after which buffer and size describe the complete file.
    jpeg_finish_compress(&state->cinfo);
    return true;
}

// Guards the encoders' row arithmetic: with too few bytes they would read past the end of the
// vector. Surplus bytes are refused as well.
Status check_layout(const RgbaImage& image) {
    if (image.rgba.size() != uint64_t{image.width} * image.height * 4)
        return fail("이미지 크기가 픽셀 데이터와 맞지 않습니다");
    return {};
}

}  // namespace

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
    // Growing the pixel buffer can throw from C++ code in the row function. Catching it here lets
    // the libpng structs below be destroyed on this path too.
    try {
        decoded = decode_png_rows(png, info, &state);
    } catch (const std::bad_alloc&) {
        std::snprintf(state.error, sizeof state.error, "%s", kOutOfMemoryText);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // The text is in the local state and not in libpng's structs, so it outlives their
    // destruction.
    if (!decoded) return fail(state.error);
    image.width = state.width;
    image.height = state.height;
    return image;
}

Result<Bytes> encode_png(const RgbaImage& image, const PngEncodeOptions& options) {
    if (auto layout = check_layout(image); !layout) return fail(layout.error());
    Bytes out;
    PngEncodeState state;
    state.image = &image;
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
        // Reserves a quarter of the raw size, 2,073,600 bytes for 1920×1080, to save regrowth;
        // larger output still fits by growing. It stands inside the try because it can throw as
        // well.
        out.reserve(image.rgba.size() / 4);
        encoded = encode_png_rows(png, info, &state);
    } catch (const std::bad_alloc&) {
        std::snprintf(state.error, sizeof state.error, "%s", kOutOfMemoryText);
    }
    png_destroy_write_struct(&png, &info);
    if (!encoded) return fail(state.error);
    return out;
}

Bytes flatten_onto_white(const RgbaImage& image) {
    // No layout error is possible here: if size and data disagree, the smaller pixel count is
    // used, so the read stays inside the vector.
    const size_t pixels = std::min<size_t>(size_t{image.width} * image.height, image.rgba.size() / 4);
    Bytes rgb(pixels * 3);
    flatten_row(image.rgba.data(), rgb.data(), static_cast<uint32_t>(pixels));
    return rgb;
}

Result<Bytes> encode_jpeg(const RgbaImage& image, int quality) {
    if (auto layout = check_layout(image); !layout) return fail(layout.error());
    JpegEncodeState state;
    bool encoded = false;
    try {
        // Allocated here and not in encode_jpeg_rows, so a jump out of libjpeg skips no
        // destructor.
        state.row.resize(size_t{image.width} * 3);
        encoded = encode_jpeg_rows(&state, &image, std::clamp(quality, 1, 100));
    } catch (const std::bad_alloc&) {
        std::snprintf(state.error.message, sizeof state.error.message, "%s", kOutOfMemoryText);
    }
    // The flag tells whether creation finished; destroying a cinfo that was never set up would act
    // on meaningless fields.
    if (state.created) jpeg_destroy_compress(&state.cinfo);
    Bytes out;
    try {
        // Copies libjpeg's malloc buffer into Bytes. Running out of memory at this point turns a
        // finished encode into a failure.
        if (encoded) out.assign(state.buffer, state.buffer + state.size);
    } catch (const std::bad_alloc&) {
        encoded = false;
        std::snprintf(state.error.message, sizeof state.error.message, "%s", kOutOfMemoryText);
    }
    std::free(state.buffer);
    if (!encoded) return fail(state.error.message);
    return out;
}

}  // namespace veltrox
