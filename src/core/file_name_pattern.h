#pragma once
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/image_format.h"

namespace veltrox {

inline constexpr const char* kDefaultFileNamePattern = "veltrox_%Y%m%d_%H%M%S";
inline constexpr size_t kMaxFileNamePatternBytes = 1024;
// Leaves room for a numbering suffix up to -9999 within the system's 255-byte name limit.
inline constexpr size_t kMaxBuiltNameBytes = 250;
inline constexpr const char* kEmptyPatternText = "파일 이름 규칙은 비울 수 없습니다";
inline constexpr const char* kUnknownPatternText =
    "파일 이름 규칙에 알 수 없는 % 표기가 있습니다. 예: %Y(연) %m(월) %d(일) %H(시) %M(분) %S(초)";

// The pattern expanded at `local`, made safe as a file name, with the format's extension;
// a pattern that is unknown, leaves nothing or gives a name over kMaxBuiltNameBytes falls back
// to the default one.
std::string build_file_name(std::string_view pattern, const std::tm& local, ImageFormat format);
// Refuses, besides an empty or unknown pattern, one over kMaxFileNamePatternBytes and one whose
// name at its widest moment (a Wednesday in September, 23:59:59) is over kMaxBuiltNameBytes.
Status validate_file_name_pattern(std::string_view pattern);
std::string pattern_too_long_text();
std::string built_name_too_long_text();

}  // namespace veltrox
