#pragma once
#include <cstddef>
#include <cstdint>

#include "base/image.h"
#include "base/result.h"

// libpng and libjpeg report errors by longjmp. Every codec function that calls setjmp
// keeps no object with a destructor and reads no local after the jump; the state it
// works on lives in a struct owned by its caller.

namespace veltrox {

inline constexpr const char* kOutOfMemoryText = "메모리가 부족합니다";

inline Status check_layout(uint32_t width, uint32_t height, size_t rgba_bytes) {
    if (rgba_bytes != uint64_t{width} * height * 4) return fail("이미지 크기가 픽셀 데이터와 맞지 않습니다");
    return {};
}

inline Status check_layout(const RgbaImage& image) { return check_layout(image.width, image.height, image.rgba.size()); }

}  // namespace veltrox
