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

}  // namespace

std::string build_file_name(std::string_view pattern, const std::tm& local, ImageFormat format) {
    static const std::vector<TimeItem> default_items = *parse_time_pattern(kDefaultFileNamePattern);
    auto items = parse_time_pattern(pattern);
    std::string name = clean_file_name(format_time_items(items ? *items : default_items, local));
    if (name.empty()) name = format_time_items(default_items, local);
    return name + "." + std::string(image_format_text(format));
}

Status validate_file_name_pattern(std::string_view pattern) {
    const std::vector<char32_t> cps = utf8_scalars(pattern, U'\0');
    if (std::all_of(cps.begin(), cps.end(), is_white_space)) return fail(kEmptyPatternText);
    if (!parse_time_pattern(pattern)) return fail(kUnknownPatternText);
    return {};
}

}  // namespace veltrox
