#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"
#include "platform/known_folders.h"

namespace veltrox {

inline constexpr const char* kDefaultFileNamePattern = "veltrox_%Y%m%d_%H%M%S";
inline constexpr const char* kEmptyPatternText = "파일 이름 규칙은 비울 수 없습니다";
inline constexpr const char* kUnknownPatternText =
    "파일 이름 규칙에 알 수 없는 % 표기가 있습니다. 예: %Y(연) %m(월) %d(일) %H(시) %M(분) %S(초)";
inline constexpr const char* kJpgQualityText = "JPG 품질은 1~100 사이여야 합니다";
inline constexpr const char* kNoSaveFolderText = "저장 폴더를 정할 수 없습니다";
inline constexpr const char* kQuickSaveSubfolder = "veltrox";

enum class ImageFormat { png, jpg };

// "png" or "jpg": the settings text and the file extension alike.
std::string_view image_format_text(ImageFormat format);
std::optional<ImageFormat> image_format_from_text(std::string_view text);

// One piece of a file-name pattern: literal text, or a conversion such as %Y.
// `padding` is the optional flag between % and the letter: '-' none, '_' blanks, '0' zeros.
struct TimeItem {
    enum class Kind { literal, conversion };
    Kind kind = Kind::literal;
    std::string text;
    char conversion = 0;
    char padding = 0;
};

// Accepted conversions, exactly those format_time_items expands (names in English, no locale):
//   numbers  Y C y m d e j U W G g V u w H k I l M S  (each may carry one of the flags - _ 0)
//   names    a A b h B p P
//   composed D F x R T X r c
//   others   n t %
// Anything else after % (time zones included), or a lone % at the end, is unknown.
std::optional<std::vector<TimeItem>> parse_time_pattern(std::string_view pattern);
// Only the date and time fields of `local` are read; weekday and day of year are derived.
std::string format_time_items(const std::vector<TimeItem>& items, const std::tm& local);
std::tm local_now();

std::string build_file_name(std::string_view pattern, const std::tm& local, ImageFormat format);
Status validate_file_name_pattern(std::string_view pattern);
Status validate_jpg_quality(uint8_t quality);

// PNG bytes copied unchanged for png; decoded, flattened onto white and re-encoded for jpg.
Result<Bytes> encode_for_save(std::span<const uint8_t> png, ImageFormat format, uint8_t quality);
ImageFormat format_from_extension(const std::filesystem::path& chosen, ImageFormat fallback);

std::optional<std::filesystem::path> default_quick_save_folder(KnownFolders* folders);
Result<std::filesystem::path> resolve_quick_save_folder(const std::optional<std::filesystem::path>& quick_save_dir,
                                                        KnownFolders* folders);

// Creates the file exclusively (name, then name-2, name-3, ...) and returns its path; the
// file exists and is empty, so a file appearing meanwhile is never overwritten. The caller
// writes into it and should remove it if that write fails. Fails with the system's text
// for anything but an existing entry (missing folder, no permission).
Result<std::filesystem::path> unique_save_path(const std::filesystem::path& folder, std::string_view name);

// The path as UTF-8 text, invalid bytes shown as U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

}  // namespace veltrox
