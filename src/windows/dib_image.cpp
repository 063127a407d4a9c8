/*
 * Translates between packed DIBs and RGBA images whose top row comes first. Reading has two
 * stages: the header, masks and byte counts are checked and reduced to a Layout, then the pixel
 * loop relies on that Layout without further bounds checks. Writing produces a single form, 32-bit
 * BGRA with the bottom row first, and the buffer must have been sized with dib_v5_size, as the
 * writers check nothing themselves.
 */
#include "windows/dib_image.h"

#include <windows.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace veltrox {

namespace {

constexpr uint32_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr uint32_t kV5HeaderSize = sizeof(BITMAPV5HEADER);

// Copies because `at` may be unaligned. The range is the caller's to check, and the value is read
// in the machine's own byte order, little-endian on Windows.
uint32_t u32_at(std::span<const uint8_t> bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t u16_at(std::span<const uint8_t> bytes, size_t at) {
    uint16_t value;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

std::string size_text(int64_t width, int64_t height) { return std::to_string(width) + "×" + std::to_string(height); }

// One colour channel of a pixel word, widened or narrowed to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // A zero mask gives a channel with `max` 0, and the caller decides whether that may be. The
    // mask 0x07e0 gives shift 5 and max 63.
    static Result<Channel> of(uint32_t mask, uint32_t bit_count) {
        Channel channel{mask};
        if (mask == 0) return channel;
        channel.shift = std::countr_zero(mask);
        const uint32_t run = mask >> channel.shift;
        // The ones must be contiguous: 111 & 1000 is 0, but for a mask with a gap 101 & 110 is
        // 100. The bit count is compared with 32 first because shifting a 32-bit value by 32 is
        // undefined.
        if ((run & (run + 1)) != 0 || (bit_count < 32 && (mask >> bit_count) != 0))
            return fail("비트맵 색 마스크가 올바르지 않습니다");
        channel.max = run;
        return channel;
    }

    // Needs a nonzero mask, since `max` 0 would end in a division by zero.
    uint8_t value(uint32_t pixel) const {
        const uint32_t v = (pixel & mask) >> shift;
        if (max == 255) return static_cast<uint8_t>(v);
        // Wider channels keep their top 8 bits: a max of 1023 is 10 bits wide, so the value moves
        // down by 2.
        if (max > 255) return static_cast<uint8_t>(v >> (std::bit_width(max) - 8));
        // Scales with rounding to the nearest: 16 of 31 becomes (4080 + 15) / 31 = 132, and the
        // full 31 becomes 255.
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

// What decode_dib needs to find and unpack each pixel. `bits_at` counts bytes from the start of
// the DIB, `stride` from one stored row to the next, padding included.
struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    bool top_down = false;
    uint32_t bit_count = 0;
    uint64_t bits_at = 0;
    uint64_t stride = 0;
    Channel red, green, blue, alpha;
    // A plain 32-bit DIB's fourth byte is padding unless some pixel uses it.
    bool alpha_if_any = false;
};

Result<Layout> read_layout(std::span<const uint8_t> dib, const PixelLimits& limits) {
    if (dib.size() < 4) return fail("비트맵 머리글이 잘렸습니다");
    const uint32_t header_size = u32_at(dib, 0);
    // 52 and 56 are the 40-byte header with three or four 4-byte masks inside it. The smallest
    // accepted size is 40, so once the length check below passes, the fixed fields can be read.
    if (header_size != kInfoHeaderSize && header_size != 52 && header_size != 56 &&
        header_size != sizeof(BITMAPV4HEADER) && header_size != kV5HeaderSize)
        return fail("지원하지 않는 비트맵 머리글입니다 (" + std::to_string(header_size) + "바이트)");
    if (dib.size() < header_size) return fail("비트맵 머리글이 잘렸습니다");
    const auto width = static_cast<int32_t>(u32_at(dib, 4));
    const auto height = static_cast<int32_t>(u32_at(dib, 8));
    const uint32_t bit_count = u16_at(dib, 14);
    const uint32_t compression = u32_at(dib, 16);
    const uint32_t colours_used = u32_at(dib, 32);
    // The smallest int32 has no positive counterpart, so it is refused before the height is
    // negated.
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min())
        return fail("비트맵 크기가 올바르지 않습니다: " + size_text(width, height));
    Layout layout;
    layout.width = static_cast<uint32_t>(width);
    layout.height = height < 0 ? static_cast<uint32_t>(-height) : static_cast<uint32_t>(height);
    layout.top_down = height < 0;
    layout.bit_count = bit_count;
    if (layout.width > limits.max_side || layout.height > limits.max_side ||
        uint64_t{layout.width} * layout.height > limits.max_pixels)
        return fail("이미지가 너무 큽니다: " + size_text(layout.width, layout.height) + " 픽셀");

    const bool plain = compression == BI_RGB;
    const bool fields = compression == BI_BITFIELDS;
    if (!(plain && (bit_count == 16 || bit_count == 24 || bit_count == 32)) &&
        !(fields && (bit_count == 16 || bit_count == 32)))
        return fail("지원하지 않는 비트맵 형식입니다: " + std::to_string(bit_count) + "비트, 압축 방식 " +
                    std::to_string(compression));

    uint64_t at = header_size;
    uint32_t masks[4] = {};
    if (plain && bit_count == 16) {
        // Plain 16-bit pixels hold five bits per colour; the top bit belongs to no channel.
        masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
    } else if (plain) {
        masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff;
        if (bit_count == 32) masks[3] = 0xff000000u, layout.alpha_if_any = true;
    } else if (header_size == kInfoHeaderSize) {
        // The oldest header has no room for the masks: they follow it.
        if (dib.size() < at + 12) return fail("비트맵 머리글이 잘렸습니다");
        for (int i = 0; i < 3; ++i) masks[i] = u32_at(dib, at + 4 * i);
        at += 12;
    } else {
        // These headers contain their masks, so `at` stays at the header's end. The alpha mask at
        // 52 exists only from 56 bytes on.
        for (int i = 0; i < 3; ++i) masks[i] = u32_at(dib, 40 + 4 * i);
        if (header_size >= 56) masks[3] = u32_at(dib, 52);
    }
    Channel* channels[4] = {&layout.red, &layout.green, &layout.blue, &layout.alpha};
    for (int i = 0; i < 4; ++i) {
        auto channel = Channel::of(masks[i], bit_count);
        if (!channel) return fail(channel.error());
        // Alpha may be missing, a colour may not.
        if (i < 3 && channel->mask == 0) return fail("비트맵 색 마스크가 올바르지 않습니다");
        *channels[i] = *channel;
    }

    // Colour tables are only a hint at these depths, but the rows still come after them.
    at += uint64_t{colours_used} * 4;
    // Must come before `available` is computed, or that unsigned subtraction could wrap.
    if (at > dib.size()) return fail("비트맵 색상표가 잘렸습니다");
    layout.bits_at = at;
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes.
    layout.stride = (uint64_t{layout.width} * bit_count + 31) / 32 * 4;
    const uint64_t available = dib.size() - at;
    // Dividing avoids a product that might overflow; the stride is at least 4 because the width is
    // not zero. The last row must have its padding too.
    if (available / layout.stride < layout.height)
        return fail("비트맵 픽셀 데이터가 잘렸습니다: " + std::to_string(layout.stride * layout.height) + "바이트 중 " +
                    std::to_string(available) + "바이트만 있습니다");
    return layout;
}

}  // namespace

uint64_t dib_v5_size(uint32_t width, uint32_t height) {
    // The product can wrap only for sides above the int32 maximum, which the check below refuses.
    // 800 by 600 gives 1,920,000 pixel bytes plus the 124 of the header.
    const uint64_t pixels = uint64_t{width} * height * 4;
    if (width == 0 || height == 0 || width > uint32_t{std::numeric_limits<int32_t>::max()} ||
        height > uint32_t{std::numeric_limits<int32_t>::max()} || pixels > std::numeric_limits<DWORD>::max())
        return 0;
    return kV5HeaderSize + pixels;
}

uint8_t* write_dib_v5_header(uint8_t* dib, uint32_t width, uint32_t height) {
    BITMAPV5HEADER header{};
    header.bV5Size = kV5HeaderSize;
    header.bV5Width = static_cast<LONG>(width);
    // Bottom-up: top-down DIBs are read upside down by some programs.
    header.bV5Height = static_cast<LONG>(height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // Computed in 32 bits, so it is right only for sizes that dib_v5_size answered with a nonzero
    // value.
    header.bV5SizeImage = width * height * 4;
    header.bV5RedMask = 0x00ff0000;
    header.bV5GreenMask = 0x0000ff00;
    header.bV5BlueMask = 0x000000ff;
    header.bV5AlphaMask = 0xff000000;
    header.bV5CSType = 0x73524742;  // LCS_sRGB, whose macro is a multi-character constant
    header.bV5Intent = LCS_GM_IMAGES;
    std::memcpy(dib, &header, sizeof header);
    return dib + sizeof header;
}

void write_dib_v5(const RgbaImage& image, uint8_t* dib) {
    uint8_t* rows = write_dib_v5_header(dib, image.width, image.height);
    const size_t stride = size_t{image.width} * 4;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* from = image.rgba.data() + y * stride;
        // Mirrors the rows, as the positive height in the header promises; the loop below swaps
        // red and blue.
        uint8_t* to = rows + (image.height - 1 - y) * stride;
        for (size_t x = 0; x < stride; x += 4) {
            to[x] = from[x + 2];
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
            to[x + 3] = from[x + 3];
        }
    }
}

Result<RgbaImage> decode_dib(std::span<const uint8_t> dib, const PixelLimits& limits) {
    auto layout = read_layout(dib, limits);
    if (!layout) return fail(layout.error());
    RgbaImage image;
    image.width = layout->width;
    image.height = layout->height;
    image.rgba.resize(size_t{image.width} * image.height * 4);
    const uint32_t bytes_per_pixel = layout->bit_count / 8;
    bool any_alpha = false;
    for (uint32_t y = 0; y < image.height; ++y) {
        // Output rows run from the top, so a bottom-up DIB is read from its last stored row
        // backwards.
        const uint32_t stored = layout->top_down ? y : image.height - 1 - y;
        const uint8_t* from = dib.data() + layout->bits_at + stored * layout->stride;
        uint8_t* to = image.rgba.data() + size_t{y} * image.width * 4;
        for (uint32_t x = 0; x < image.width; ++x, from += bytes_per_pixel, to += 4) {
            // Starts at zero because 16- and 24-bit pixels fill only the low bytes, and the masks
            // are applied to the whole word.
            uint32_t pixel = 0;
            std::memcpy(&pixel, from, bytes_per_pixel);
            to[0] = layout->red.value(pixel);
            to[1] = layout->green.value(pixel);
            to[2] = layout->blue.value(pixel);
            to[3] = layout->alpha.mask ? layout->alpha.value(pixel) : 255;
            any_alpha |= to[3] != 0;
        }
    }
    // One pixel with nonzero alpha keeps the whole picture's alpha as stored; if all are zero, the
    // byte was padding and the picture becomes opaque.
    if (layout->alpha_if_any && !any_alpha)
        for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

}  // namespace veltrox
