#include "windows/clipboard_png.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "windows/dib_image.h"

// libpng reports errors by longjmp: each function that calls setjmp keeps no object with a
// destructor and reads no local after the jump; its state lives in a struct its caller owns.

namespace veltrox {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr const char* kOutOfMemoryText = "메모리가 부족합니다";

struct CodecState {
    char error[256] = {};
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<CodecState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

uint32_t big_endian_at(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

struct DecodeState : CodecState {
    std::span<const uint8_t> png;
    size_t at = 0;
    HGLOBAL memory = nullptr;
    uint8_t* locked = nullptr;
    std::vector<png_bytep> rows;
};

void read_bytes(png_structp png, png_bytep out, size_t n) {
    auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
    if (state->png.size() - state->at < n) png_error(png, "PNG 데이터가 잘렸습니다");
    std::memcpy(out, state->png.data() + state->at, n);
    state->at += n;
}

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
    if (!(color_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "PNG 형식을 비트맵으로 바꿀 수 없습니다");
    state->memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(size));
    if (!state->memory) png_error(png, kOutOfMemoryText);
    state->locked = static_cast<uint8_t*>(GlobalLock(state->memory));
    if (!state->locked) png_error(png, kOutOfMemoryText);
    uint8_t* bottom_row_first = write_dib_v5_header(state->locked, width, height);
    state->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = bottom_row_first + size_t{height - 1 - y} * width * 4;
    png_read_image(png, state->rows.data());
    return true;
}

struct EncodeState : CodecState {
    const RgbaImage* image = nullptr;
    std::vector<uint8_t>* out = nullptr;
};

void write_bytes(png_structp png, png_bytep data, size_t n) {
    auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        state->out->insert(state->out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) png_error(png, kOutOfMemoryText);
}

void flush_bytes(png_structp) {}

bool encode_rows(png_structp png, png_infop info, EncodeState* state) {
    if (setjmp(png_jmpbuf(png))) return false;
    const RgbaImage& image = *state->image;
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast settings: a reader is waiting for these bytes.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    const size_t stride = size_t{image.width} * 4;
    for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.rgba.data() + y * stride);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Result<PngSize> png_size(std::span<const uint8_t> png) {
    // The signature, then the header chunk's length and type.
    if (png.size() < 24 || std::memcmp(png.data(), kSignature, sizeof kSignature) != 0 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return fail("PNG 이미지가 아닙니다");
    const PngSize size{big_endian_at(png, 16), big_endian_at(png, 20)};
    if (size.width == 0 || size.height == 0) return fail("PNG 이미지의 크기가 올바르지 않습니다");
    return size;
}

Result<HGLOBAL> dib_v5_from_png(std::span<const uint8_t> png) {
    DecodeState state;
    state.png = png;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!reader) return fail(kOutOfMemoryText);
    png_infop info = png_create_info_struct(reader);
    if (!info) {
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return fail(kOutOfMemoryText);
    }
    png_set_read_fn(reader, &state, read_bytes);
    bool decoded = false;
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
    std::vector<uint8_t> out;
    EncodeState state;
    state.image = &image;
    state.out = &out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    if (!writer) return fail(kOutOfMemoryText);
    png_infop info = png_create_info_struct(writer);
    if (!info) {
        png_destroy_write_struct(&writer, nullptr);
        return fail(kOutOfMemoryText);
    }
    png_set_write_fn(writer, &state, write_bytes, flush_bytes);
    bool encoded = false;
    try {
        out.reserve(image.rgba.size() / 4);
        encoded = encode_rows(writer, info, &state);
    } catch (const std::bad_alloc&) {
        std::snprintf(state.error, sizeof state.error, "%s", kOutOfMemoryText);
    }
    png_destroy_write_struct(&writer, &info);
    if (!encoded) return fail(state.error);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, out.size());
    void* locked = memory ? GlobalLock(memory) : nullptr;
    if (!locked) {
        if (memory) GlobalFree(memory);
        return fail(kOutOfMemoryText);
    }
    std::memcpy(locked, out.data(), out.size());
    GlobalUnlock(memory);
    return memory;
}

}  // namespace veltrox
