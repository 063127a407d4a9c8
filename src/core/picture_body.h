#pragma once
#include "base/call.h"
#include "base/result.h"

namespace veltrox {

// Raw pixels come with their size, "width,height", in this header; without it the body is a PNG file.
inline constexpr const char* kRgbaSizeHeader = "x-rgba-size";
inline constexpr const char* kBadRgbaSizeText = "이미지 크기를 읽을 수 없습니다";

// The picture of a page's binary command as PNG file bytes. A PNG is checked by decoding it and kept
// as it came; raw RGBA, which a page hands over far quicker than it encodes a PNG, is encoded here once.
Result<Bytes> picture_png(const RawBody& body);

}  // namespace veltrox
