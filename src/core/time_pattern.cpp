/*
 * Turns a strftime-style pattern into a list of items and expands that list for a given time, with
 * no locale involved. Parsing is where bad patterns are refused; expansion adds nothing for a
 * letter it does not know. Formatting first builds one Moment from the caller's time, then appends
 * each item's text to a single output string. Composed conversions such as %F run back through the
 * same expansion as short patterns of simple ones.
 */
#include "core/time_pattern.h"

#include <chrono>

namespace veltrox {
namespace {

// These letters may carry a padding flag. A letter added here or to the set below also needs a
// case in expand, or it parses and then prints nothing.
bool is_numeric_conversion(char c) { return std::string_view("YCymdejUWGgVuwHkIlMS").contains(c); }
bool is_known_conversion(char c) {
    return is_numeric_conversion(c) || std::string_view("aAbhBpPDFxRTXrcnt%").contains(c);
}

constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// C++ division truncates toward zero, so this takes one off when there is a remainder and the
// signs differ: -1 by 100 gives -1, and floor_mod then gives 99. Century and two-digit year stay
// consistent for negative years this way.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int floor_mod(int a, int b) { return a - floor_div(a, b) * b; }

struct Moment {
    int year;
    int month;    // 1..12
    int day;      // 1..31
    int hour, minute, second;
    int yday;     // 0..365
    int weekday;  // 0 = Sunday
};

// tm_wday and tm_yday are ignored and worked out from the date, so a caller may leave them unset.
// The month must be in range, because it later indexes kMonths.
Moment moment_of(const std::tm& t) {
    using namespace std::chrono;
    Moment m{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0, 0};
    const sys_days date{year{m.year} / month{static_cast<unsigned>(m.month)} / day{static_cast<unsigned>(m.day)}};
    m.weekday = static_cast<int>(weekday{date}.c_encoding());
    // Zero-based: 1 January gives 0, and 31 December of a leap year gives 365.
    m.yday = static_cast<int>((date - sys_days{year{m.year} / January / 1}).count());
    return m;
}

int iso_weeks_in_year(int year) {
    // Weekday of 31 December in year y, with 0 for Sunday. A year has 53 ISO weeks when it ends on
    // a Thursday or the year before ended on a Wednesday. For 2020 the sum is 2510, which leaves
    // 4, so 53.
    auto p = [](int y) { return floor_mod(y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400), 7); };
    return (p(year) == 4 || p(year - 1) == 3) ? 53 : 52;
}

// ISO 8601 week-numbering year and week.
std::pair<int, int> iso_week(const Moment& m) {
    const int iso_weekday = m.weekday == 0 ? 7 : m.weekday;
    // For Friday 1 January 2021 this is (0 + 1 - 5 + 10) / 7 = 0, so the day falls in week 53 of
    // 2020. The dividend is at least 4, so truncation does no harm.
    int week = (m.yday + 1 - iso_weekday + 10) / 7;
    if (week < 1) return {m.year - 1, iso_weeks_in_year(m.year - 1)};
    // Tuesday 31 December 2024 computes as week 53, but 2024 has 52, so it becomes week 1 of 2025.
    if (week > iso_weeks_in_year(m.year)) return {m.year + 1, 1};
    return {m.year, week};
}

// The width counts digits only and the minus sign goes in front afterwards: -5 at width 4 with
// zeros gives -0005. The '-' flag makes the pad character 0, which turns padding off.
std::string padded(int value, int width, char default_pad, char flag) {
    // Widened before negating, since the lowest int has no positive counterpart in int.
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    const char pad = flag == '-' ? 0 : flag == '_' ? ' ' : flag == '0' ? '0' : default_pad;
    if (pad && static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), pad);
    return value < 0 ? "-" + digits : digits;
}

void expand(std::string& out, char c, char flag, const Moment& m);

// Inner conversions get no flag and use their default padding. The composed strings hold only
// simple conversions, so the recursion with expand stops after one level.
void expand_all(std::string& out, std::string_view composed, const Moment& m) {
    for (size_t i = 0; i < composed.size(); ++i) {
        if (composed[i] == '%' && i + 1 < composed.size())
            expand(out, composed[++i], 0, m);
        else
            out += composed[i];
    }
}

void expand(std::string& out, char c, char flag, const Moment& m) {
    // Midnight and noon both show as 12, and 13 shows as 1.
    const int hour12 = m.hour % 12 == 0 ? 12 : m.hour % 12;
    switch (c) {
        case 'Y': out += padded(m.year, 4, '0', flag); break;
        case 'C': out += padded(floor_div(m.year, 100), 2, '0', flag); break;
        case 'y': out += padded(floor_mod(m.year, 100), 2, '0', flag); break;
        case 'm': out += padded(m.month, 2, '0', flag); break;
        case 'd': out += padded(m.day, 2, '0', flag); break;
        case 'e': out += padded(m.day, 2, ' ', flag); break;
        case 'j': out += padded(m.yday + 1, 3, '0', flag); break;
        // Weeks start on Sunday, and days before the year's first Sunday are week 0. In 2021,
        // Friday 1 January gives (0 + 7 - 5) / 7 = 0 and Sunday 3 January gives (2 + 7 - 0) / 7 =
        // 1.
        case 'U': out += padded((m.yday + 7 - m.weekday) / 7, 2, '0', flag); break;
        // Same count with Monday as day 0 of the week, so Sunday 3 January 2021 is still week 0.
        case 'W': out += padded((m.yday + 7 - (m.weekday + 6) % 7) / 7, 2, '0', flag); break;
        case 'G': out += padded(iso_week(m).first, 4, '0', flag); break;
        case 'g': out += padded(floor_mod(iso_week(m).first, 100), 2, '0', flag); break;
        case 'V': out += padded(iso_week(m).second, 2, '0', flag); break;
        case 'u': out += padded(m.weekday == 0 ? 7 : m.weekday, 1, '0', flag); break;
        case 'w': out += padded(m.weekday, 1, '0', flag); break;
        case 'H': out += padded(m.hour, 2, '0', flag); break;
        case 'k': out += padded(m.hour, 2, ' ', flag); break;
        case 'I': out += padded(hour12, 2, '0', flag); break;
        case 'l': out += padded(hour12, 2, ' ', flag); break;
        case 'M': out += padded(m.minute, 2, '0', flag); break;
        case 'S': out += padded(m.second, 2, '0', flag); break;
        case 'a': out += std::string_view(kWeekdays[m.weekday]).substr(0, 3); break;
        case 'A': out += kWeekdays[m.weekday]; break;
        case 'b':
        case 'h': out += std::string_view(kMonths[m.month - 1]).substr(0, 3); break;
        case 'B': out += kMonths[m.month - 1]; break;
        case 'p': out += m.hour < 12 ? "AM" : "PM"; break;
        case 'P': out += m.hour < 12 ? "am" : "pm"; break;
        case 'D':
        case 'x': expand_all(out, "%m/%d/%y", m); break;
        case 'F': expand_all(out, "%Y-%m-%d", m); break;
        case 'R': expand_all(out, "%H:%M", m); break;
        case 'T':
        case 'X': expand_all(out, "%H:%M:%S", m); break;
        case 'r': expand_all(out, "%I:%M:%S %p", m); break;
        case 'c': expand_all(out, "%a %b %e %H:%M:%S %Y", m); break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '%': out += '%'; break;
        default: break;
    }
}

}  // namespace

std::optional<std::vector<TimeItem>> parse_time_pattern(std::string_view pattern) {
    std::vector<TimeItem> items;
    auto literal = [&](std::string_view text) {
        // Consecutive plain characters join one literal item; only a conversion, %% included,
        // starts a new one.
        if (items.empty() || items.back().kind != TimeItem::Kind::literal) items.push_back({});
        items.back().text += text;
    };
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '%') {
            literal(pattern.substr(i, 1));
            ++i;
            continue;
        }
        size_t at = i + 1;
        char flag = 0;
        // At most one flag is taken; a second one is then read as the conversion letter and
        // refused.
        if (at < pattern.size() && std::string_view("-_0").contains(pattern[at])) flag = pattern[at++];
        if (at >= pattern.size()) return std::nullopt;
        const char c = pattern[at];
        if (!is_known_conversion(c) || (flag && !is_numeric_conversion(c))) return std::nullopt;
        // The text keeps the source spelling, flag included, such as %-d.
        items.push_back({TimeItem::Kind::conversion, std::string(pattern.substr(i, at + 1 - i)), c, flag});
        i = at + 1;
    }
    return items;
}

std::string format_time_items(const std::vector<TimeItem>& items, const std::tm& local) {
    const Moment m = moment_of(local);
    std::string out;
    for (const TimeItem& item : items) {
        if (item.kind == TimeItem::Kind::literal)
            out += item.text;
        else
            expand(out, item.conversion, item.padding, m);
    }
    return out;
}

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace veltrox
