#pragma once
#include <cstdint>

#include "base/image.h"
#include "base/result.h"

// libpng and libjpeg report errors by longjmp. Every codec function that calls setjmp
// keeps no object with a destructor and reads no local after the jump; the state it
// works on lives in a struct owned by its caller.

namespace veltrox {

inline constexpr const char* kOutOfMemoryText = "메모리가 부족합니다";

inline Status check_layout(const RgbaImage& image) {
    if (image.rgba.size() != uint64_t{image.width} * image.height * 4)
        return fail("이미지 크기가 픽셀 데이터와 맞지 않습니다");
    return {};
}

}  // namespace veltrox
