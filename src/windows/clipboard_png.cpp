/*
 * Moves pictures between PNG bytes and movable global memory blocks: a PNG is decoded straight
 * into a V5 DIB, and pixels are encoded to PNG and copied into a block of their own. Decoding
 * reports errors by libpng's long jump, so what must be released sits in a state struct outside
 * the jumping function, and one cleanup path serves success and failure. A block is unlocked
 * before it is returned, and the caller then owns it.
 */
#include "windows/clipboard_png.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "codec/codec_errors.h"
#include "codec/libpng_errors.h"
#include "codec/png_encode.h"
#include "windows/dib_image.h"

namespace veltrox {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The caller must have checked that four bytes exist at `at`. The bytes 00 00 03 20 give 800.
uint32_t big_endian_at(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// Declared by the caller of decode_into_dib, so that after a long jump the block, its lock and the
// row table can still be found and released.
struct DecodeState {
    char warning[256] = {};
    char error[256] = {};
    std::span<const uint8_t> png;
    size_t at = 0;
    HGLOBAL memory = nullptr;
    uint8_t* locked = nullptr;
    std::vector<png_bytep> rows;
};

void read_bytes(png_structp png, png_bytep out, size_t n) {
    auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
    // `at` does not pass the end, so the subtraction cannot wrap, whereas `at + n` could.
    if (state->png.size() - state->at < n) png_error(png, "PNG 데이터가 잘렸습니다");
    std::memcpy(out, state->png.data() + state->at, n);
    state->at += n;
}

// A png_error below lands in the setjmp and returns false. The jump runs no destructors, so no
// local here may own anything; the row table lives in `state` for that reason.
bool decode_into_dib(png_structp png, png_infop info, DecodeState* state) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int color_type = png_get_color_type(png, info);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const uint64_t size = dib_v5_size(width, height);
    if (size == 0 || size > SIZE_MAX) png_error(png, "이미지가 너무 커서 비트맵으로 만들 수 없습니다");
    // Gamma and colour chunks are ignored, as the app's own decoder does.
    png_set_expand(png);
    png_set_scale_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // The expansion already turns a tRNS chunk into alpha, so opaque filler is added only when the
    // file has neither. From here each pixel takes four bytes.
    if (!(color_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers are spaced width * 4 apart, so a longer row would run over its neighbour or
    // past the block.
    if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "PNG 형식을 비트맵으로 바꿀 수 없습니다");
    state->memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(size));
    if (!state->memory) png_error(png, kOutOfMemoryText);
    state->locked = static_cast<uint8_t*>(GlobalLock(state->memory));
    if (!state->locked) png_error(png, kOutOfMemoryText);
    uint8_t* bottom_row_first = write_dib_v5_header(state->locked, width, height);
    state->rows.resize(height);
    // libpng delivers the top row first while the DIB stores it last: with height 3, row 0 goes to
    // slot 2 and row 2 to slot 0.
    for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = bottom_row_first + size_t{height - 1 - y} * width * 4;
    png_read_image(png, state->rows.data());
    return true;
}

}  // namespace

Result<PngSize> png_size(std::span<const uint8_t> png) {
    // The signature, then the header chunk's length and type.
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, sizeof kSignature) != 0 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return fail("PNG 이미지가 아닙니다");
    // The signature takes 8 bytes, the chunk's length and type 4 each, so the width is at 16 and
    // the height at 20; the 24-byte check covers both.
    const PngSize size{big_endian_at(png, 16), big_endian_at(png, 20)};
    if (size.width == 0 || size.height == 0) return fail("PNG 이미지의 크기가 올바르지 않습니다");
    return size;
}

Result<HGLOBAL> dib_v5_from_png(std::span<const uint8_t> png) {
    DecodeState state;
    state.png = png;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error<DecodeState>,
                                                 on_png_warning<DecodeState>);
    if (!reader) return fail(kOutOfMemoryText);
    png_infop info = png_create_info_struct(reader);
    if (!info) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return fail(kOutOfMemoryText);
    }
    png_set_read_fn(reader, &state, read_bytes);
    bool decoded = false;
    // Growing the row table can throw; catching it here lets the cleanup below run as for any
    // other failure.
    try {
        decoded = decode_into_dib(reader, info, &state);
    } catch (const std::bad_alloc&) {
        std::snprintf(state.error, sizeof state.error, "%s", kOutOfMemoryText);
    }
    png_destroy_read_struct(&reader, &info, nullptr);
    if (state.locked) GlobalUnlock(state.memory);
    if (decoded) return state.memory;
    if (state.memory) GlobalFree(state.memory);
    return fail(state.error);
}

Result<HGLOBAL> png_from_rgba(const RgbaImage& image) {
    auto png = encode_png(image);
    if (!png) return fail(png.error());
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, png->size());
    void* locked = memory ? GlobalLock(memory) : nullptr;
    // Covers a failed allocation and a failed lock; only the second leaves a block to free.
    if (!locked) {
        if (memory) GlobalFree(memory);
        return fail(kOutOfMemoryText);
    }
    std::memcpy(locked, png->data(), png->size());
    GlobalUnlock(memory);
    return memory;
}

}  // namespace veltrox
