#include "core/file_name_pattern.h"

#include <algorithm>
#include <vector>

#include "core/time_pattern.h"
#include "core/utf8_text.h"

namespace veltrox {
namespace {

bool is_forbidden_in_name(char32_t cp) {
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || std::u32string_view(U"/\\:*?\"<>|").contains(cp);
}

std::string clean_file_name(std::string_view expanded) {
    // A stray byte cannot be named safely, so it counts as a forbidden character.
    std::vector<char32_t> cps = utf8_scalars(expanded, U'\0');
    for (char32_t& cp : cps)
        if (is_forbidden_in_name(cp)) cp = U'_';
    auto trimmed = [](char32_t cp) { return cp == U'.' || is_white_space(cp); };
    auto first = std::find_if_not(cps.begin(), cps.end(), trimmed);
    auto last = std::find_if_not(cps.rbegin(), std::make_reverse_iterator(first), trimmed).base();
    std::string out;
    for (auto it = first; it < last; ++it) append_utf8(out, *it);
    return out;
}

// Every name and number at its longest: 2027-09-22 is a Wednesday, late in the day and the year.
std::tm widest_moment() {
    std::tm t{};
    t.tm_year = 2027 - 1900, t.tm_mon = 8, t.tm_mday = 22, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 59;
    return t;
}

}  // namespace

std::string build_file_name(std::string_view pattern, const std::tm& local, ImageFormat format) {
    static const std::vector<TimeItem> default_items = *parse_time_pattern(kDefaultFileNamePattern);
    const std::string extension = "." + std::string(image_format_text(format));
    auto items = parse_time_pattern(pattern);
    std::string name = items ? clean_file_name(format_time_items(*items, local)) : std::string();
    if (name.empty() || name.size() + extension.size() > kMaxBuiltNameBytes)
        name = format_time_items(default_items, local);
    return name + extension;
}

Status validate_file_name_pattern(std::string_view pattern) {
    // Measured before anything reads it, so a huge pattern costs nothing.
    if (pattern.size() > kMaxFileNamePatternBytes) return fail(pattern_too_long_text());
    const std::vector<char32_t> cps = utf8_scalars(pattern, U'\0');
    if (std::all_of(cps.begin(), cps.end(), is_white_space)) return fail(kEmptyPatternText);
    auto items = parse_time_pattern(pattern);
    if (!items) return fail(kUnknownPatternText);
    // Both extensions are three letters, so one stands for either.
    if (clean_file_name(format_time_items(*items, widest_moment())).size() + 4 > kMaxBuiltNameBytes)
        return fail(built_name_too_long_text());
    return {};
}

std::string pattern_too_long_text() { return too_long_text("파일 이름 규칙이", kMaxFileNamePatternBytes); }
std::string built_name_too_long_text() { return too_long_text("파일 이름 규칙으로 만든 이름이", kMaxBuiltNameBytes); }

}  // namespace veltrox
