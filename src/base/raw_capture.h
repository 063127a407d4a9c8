#pragma once
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/result.h"

namespace veltrox {

// Raw capture bytes: width and height as u32 little-endian, then RGBA rows without padding.
inline constexpr size_t kRawCaptureHeader = 8;

inline size_t raw_capture_length(uint32_t width, uint32_t height) {
    return kRawCaptureHeader + static_cast<size_t>(width) * height * 4;
}

inline void write_raw_capture_header(Bytes& bytes, uint32_t width, uint32_t height) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(width >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(height >> (8 * i));
    }
}

// A buffer of the right size with the header written; the pixels are left for the caller.
inline Bytes make_raw_capture(uint32_t width, uint32_t height) {
    Bytes bytes(raw_capture_length(width, height));
    write_raw_capture_header(bytes, width, height);
    return bytes;
}

struct RawCaptureSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size a raw capture announces, when its length matches it exactly.
inline Result<RawCaptureSize> raw_capture_size(const Bytes& bytes) {
    if (bytes.size() < kRawCaptureHeader) return fail("화면 데이터 크기가 맞지 않습니다");
    RawCaptureSize size;
    for (int i = 0; i < 4; ++i) {
        size.width |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        size.height |= static_cast<uint32_t>(bytes[4 + i]) << (8 * i);
    }
    if (bytes.size() != raw_capture_length(size.width, size.height))
        return fail("화면 데이터 크기가 맞지 않습니다");
    return size;
}

}  // namespace veltrox
