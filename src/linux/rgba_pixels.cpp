#include "linux/rgba_pixels.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/raw_capture.h"

namespace veltrox {

namespace {

// Whole pixels as 32-bit words with shifts fixed for the picture, so the loop vectorises.
void convert_rows(const ServerPixels& pixels, const PixelLayout& layout, uint8_t* out, uint32_t from, uint32_t to) {
    const uint32_t width = pixels.width;
    const bool swap = layout.swap_bytes;
    const int r = layout.red, g = layout.green, b = layout.blue;
    for (uint32_t y = from; y < to; ++y) {
        const uint32_t line = pixels.bottom_up ? pixels.height - 1 - y : y;
        const uint8_t* src = pixels.data + static_cast<size_t>(line) * pixels.stride;
        uint8_t* dst = out + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, src + 4 * x, 4);
            if (swap) pixel = std::byteswap(pixel);
            uint32_t rgba = ((pixel >> r) & 0xff) | ((pixel >> g) & 0xff) << 8 | ((pixel >> b) & 0xff) << 16 | 0xff000000u;
            if constexpr (std::endian::native == std::endian::big) rgba = std::byteswap(rgba);
            std::memcpy(dst + 4 * x, &rgba, 4);
        }
    }
}

}  // namespace

// The display server waits for the pixels meanwhile, so a second core is free: 4K took ~15 ms on one.
void convert_to_rgba(const ServerPixels& pixels, const PixelLayout& layout, uint8_t* out) {
    constexpr uint32_t kRowsWorthASecondThread = 512;
    const uint32_t height = pixels.height;
    const uint32_t half = height / 2;
    std::thread lower;
    if (height >= kRowsWorthASecondThread) {
        try {
            lower = std::thread([&] { convert_rows(pixels, layout, out, half, height); });
        } catch (const std::system_error&) {
            // No thread to be had: one does all the rows.
        }
    }
    convert_rows(pixels, layout, out, 0, lower.joinable() ? half : height);
    if (lower.joinable()) lower.join();
}

// A screen's worth is touched at once, so it asks for huge pages where the kernel gives them on
// request: a 4K screen then faults in 16 pages instead of 8100.
Bytes raw_capture_room(uint32_t width, uint32_t height) {
    const size_t length = raw_capture_length(width, height);
    Bytes bytes;
    bytes.reserve(length);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<uintptr_t>(bytes.data()) + page - 1) / page * page;
    const auto end = (reinterpret_cast<uintptr_t>(bytes.data()) + length) / page * page;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    bytes.resize(length);
    write_raw_capture_header(bytes, width, height);
    return bytes;
}

}  // namespace veltrox
