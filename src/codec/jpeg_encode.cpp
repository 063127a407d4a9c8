/*
 * Encodes RGBA pixels as JPEG with libjpeg, blending them onto white because JPEG has no alpha.
 * encode_jpeg checks the layout, owns the state and cleans up, while encode_jpeg_rows makes the
 * compression calls and feeds one flattened row at a time. A libjpeg error stores its text in the
 * state and jumps back into encode_jpeg_rows, which returns false.
 */
#include "codec/jpeg_encode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

#include "codec/codec_errors.h"

namespace veltrox {
namespace {

void flatten_row(const uint8_t* rgba, uint8_t* rgb, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const unsigned a = rgba[3];
        // For example, C = 200 with A = 128 gives (32385 + 25600) / 255 = 227; A = 0 gives white
        // and A = 255 leaves C unchanged.
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>((255 * (255 - a) + rgba[c] * a) / 255);
    }
}

struct JpegErrorManager {
    // Must stay the first member: on_jpeg_error casts the pointer to it back to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    // libjpeg does not expect error_exit to return, so the message is formatted first and control
    // leaves by the jump.
    std::longjmp(manager->jump, 1);
}

// Replaces the default handler, which can print warnings to stderr.
void on_jpeg_message(j_common_ptr, int) {}

struct JpegEncodeState {
    jpeg_compress_struct cinfo{};
    JpegErrorManager error{};
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Bytes row;
};

bool encode_jpeg_rows(JpegEncodeState* state, const RgbaImage* image, int quality) {
    // The error manager has to be in place before jpeg_create_compress, which can already fail;
    // jpeg_std_error fills in all handlers, so the two overrides come after it.
    state->cinfo.err = jpeg_std_error(&state->error.base);
    state->error.base.error_exit = on_jpeg_error;
    state->error.base.emit_message = on_jpeg_message;
    if (setjmp(state->error.jump)) return false;
    jpeg_create_compress(&state->cinfo);
    state->created = true;
    // Starting from a null buffer, libjpeg allocates the output itself and reports its final
    // address and size in jpeg_finish_compress. jpeg_destroy_compress does not free it.
    jpeg_mem_dest(&state->cinfo, &state->buffer, &state->size);
    state->cinfo.image_width = image->width;
    state->cinfo.image_height = image->height;
    state->cinfo.input_components = 3;
    state->cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first, and resets the quality, so that is set
    // afterwards.
    jpeg_set_defaults(&state->cinfo);
    jpeg_set_quality(&state->cinfo, quality, TRUE);
    jpeg_start_compress(&state->cinfo, TRUE);
    const size_t stride = size_t{image->width} * 4;
    while (state->cinfo.next_scanline < state->cinfo.image_height) {
        flatten_row(image->rgba.data() + state->cinfo.next_scanline * stride, state->row.data(), image->width);
        JSAMPROW row = state->row.data();
        jpeg_write_scanlines(&state->cinfo, &row, 1);
    }
    jpeg_finish_compress(&state->cinfo);
    return true;
}

}  // namespace

Bytes flatten_onto_white(const RgbaImage& image) {
    // Bounded by the data really present, so a short buffer yields fewer pixels rather than a read
    // past its end.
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
        state.row.resize(size_t{image.width} * 3);
        encoded = encode_jpeg_rows(&state, &image, std::clamp(quality, 1, 100));
    } catch (const std::bad_alloc&) {
        std::snprintf(state.error.message, sizeof state.error.message, "%s", kOutOfMemoryText);
    }
    if (state.created) jpeg_destroy_compress(&state.cinfo);
    Bytes out;
    try {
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
