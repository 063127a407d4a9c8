#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrox {

// One piece of a time pattern: literal text, or a conversion such as %Y.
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

}  // namespace veltrox
