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

// With this header ("width,height") and no pixels, the picture is that box of the frozen capture with its
// top-left in `x-region`: a copy of the image alone, with nothing drawn on it, need not travel from the page.
inline constexpr const char* kFrozenSizeHeader = "x-frozen-size";
inline constexpr const char* kBoxOutsideCaptureText = "선택 영역이 캡처한 화면 밖에 있습니다";

bool names_frozen_box(const RawBody& body);
// The named box of a raw capture as PNG file bytes.
Result<Bytes> frozen_box_png(const RawBody& body, const Bytes& raw_capture);

}  // namespace veltrox
