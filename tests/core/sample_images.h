#pragma once
#include <cstddef>
#include <cstdint>

#include <zlib.h>

#include "base/image.h"

namespace veltrox {

// Pixels that vary in every channel, so a codec cannot pass by chance.
inline RgbaImage make_image(uint32_t width, uint32_t height) {
    RgbaImage image{width, height, Bytes(size_t{width} * height * 4)};
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>((i * 7919) >> 3);
    return image;
}

inline void put_u32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void put_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// An 8-bit RGBA PNG whose header claims `width` × `height` and whose data holds `rows` rows of zeros.
inline Bytes png_claiming(uint32_t width, uint32_t height, uint32_t rows) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put_u32(header, width);
    put_u32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(out, "IHDR", header);
    const Bytes raw(static_cast<size_t>(rows) * (1 + size_t{width} * 4), 0);
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packed_size);
    if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return {};
    packed.resize(packed_size);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace veltrox
