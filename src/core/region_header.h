#pragma once
#include <optional>
#include <string_view>

#include "base/call.h"
#include "base/rect.h"

namespace veltrox {

inline constexpr const char* kNoRegionText = "영역 위치가 없습니다";

// "x,y": two signed 32-bit decimals with an optional sign, split at the first comma, nothing else.
std::optional<Point> parse_region(std::string_view text);

// The selection's top-left an overlay sent in the `x-region` header; none when missing or malformed.
std::optional<Point> region_of(const RawBody& body);

}  // namespace veltrox
