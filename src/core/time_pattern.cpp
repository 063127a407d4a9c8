#include "core/save_format.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/image_codec.h"

namespace veltrox {
namespace {

// Length of the valid UTF-8 scalar at `at`, 0 when the bytes there are not one.
size_t decode_scalar(std::string_view s, size_t at, char32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

bool is_forbidden_in_name(char32_t cp) {
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || std::u32string_view(U"/\\:*?\"<>|").contains(cp);
}

std::vector<char32_t> scalars(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t length = decode_scalar(s, i, cp);
        // A stray byte cannot be named safely, so it counts as a forbidden character.
        out.push_back(length ? cp : U'\0');
        i += length ? length : 1;
    }
    return out;
}

std::string clean_file_name(std::string_view expanded) {
    std::vector<char32_t> cps = scalars(expanded);
    for (char32_t& cp : cps)
        if (is_forbidden_in_name(cp)) cp = U'_';
    auto trimmed = [](char32_t cp) { return cp == U'.' || is_white_space(cp); };
    auto first = std::find_if_not(cps.begin(), cps.end(), trimmed);
    auto last = std::find_if_not(cps.rbegin(), std::make_reverse_iterator(first), trimmed).base();
    std::string out;
    for (auto it = first; it < last; ++it) append_utf8(out, *it);
    return out;
}

bool is_numeric_conversion(char c) { return std::string_view("YCymdejUWGgVuwHkIlMS").contains(c); }
bool is_known_conversion(char c) {
    return is_numeric_conversion(c) || std::string_view("aAbhBpPDFxRTXrcnt%").contains(c);
}

constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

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

Moment moment_of(const std::tm& t) {
    using namespace std::chrono;
    Moment m{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0, 0};
    const sys_days date{year{m.year} / month{static_cast<unsigned>(m.month)} / day{static_cast<unsigned>(m.day)}};
    m.weekday = static_cast<int>(weekday{date}.c_encoding());
    m.yday = static_cast<int>((date - sys_days{year{m.year} / January / 1}).count());
    return m;
}

int iso_weeks_in_year(int year) {
    auto p = [](int y) { return floor_mod(y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400), 7); };
    return (p(year) == 4 || p(year - 1) == 3) ? 53 : 52;
}

// ISO 8601 week-numbering year and week.
std::pair<int, int> iso_week(const Moment& m) {
    const int iso_weekday = m.weekday == 0 ? 7 : m.weekday;
    int week = (m.yday + 1 - iso_weekday + 10) / 7;
    if (week < 1) return {m.year - 1, iso_weeks_in_year(m.year - 1)};
    if (week > iso_weeks_in_year(m.year)) return {m.year + 1, 1};
    return {m.year, week};
}

std::string padded(int value, int width, char default_pad, char flag) {
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    const char pad = flag == '-' ? 0 : flag == '_' ? ' ' : flag == '0' ? '0' : default_pad;
    if (pad && static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), pad);
    return value < 0 ? "-" + digits : digits;
}

void expand(std::string& out, char c, char flag, const Moment& m);

void expand_all(std::string& out, std::string_view composed, const Moment& m) {
    for (size_t i = 0; i < composed.size(); ++i) {
        if (composed[i] == '%' && i + 1 < composed.size())
            expand(out, composed[++i], 0, m);
        else
            out += composed[i];
    }
}

void expand(std::string& out, char c, char flag, const Moment& m) {
    const int hour12 = m.hour % 12 == 0 ? 12 : m.hour % 12;
    switch (c) {
        case 'Y': out += padded(m.year, 4, '0', flag); break;
        case 'C': out += padded(floor_div(m.year, 100), 2, '0', flag); break;
        case 'y': out += padded(floor_mod(m.year, 100), 2, '0', flag); break;
        case 'm': out += padded(m.month, 2, '0', flag); break;
        case 'd': out += padded(m.day, 2, '0', flag); break;
        case 'e': out += padded(m.day, 2, ' ', flag); break;
        case 'j': out += padded(m.yday + 1, 3, '0', flag); break;
        case 'U': out += padded((m.yday + 7 - m.weekday) / 7, 2, '0', flag); break;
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

std::string system_error_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::string_view image_format_text(ImageFormat format) { return format == ImageFormat::jpg ? "jpg" : "png"; }

std::optional<ImageFormat> image_format_from_text(std::string_view text) {
    if (text == "png") return ImageFormat::png;
    if (text == "jpg") return ImageFormat::jpg;
    return std::nullopt;
}

std::optional<std::vector<TimeItem>> parse_time_pattern(std::string_view pattern) {
    std::vector<TimeItem> items;
    auto literal = [&](std::string_view text) {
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
        if (at < pattern.size() && std::string_view("-_0").contains(pattern[at])) flag = pattern[at++];
        if (at >= pattern.size()) return std::nullopt;
        const char c = pattern[at];
        if (!is_known_conversion(c) || (flag && !is_numeric_conversion(c))) return std::nullopt;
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

std::string build_file_name(std::string_view pattern, const std::tm& local, ImageFormat format) {
    static const std::vector<TimeItem> default_items = *parse_time_pattern(kDefaultFileNamePattern);
    auto items = parse_time_pattern(pattern);
    std::string name = clean_file_name(format_time_items(items ? *items : default_items, local));
    if (name.empty()) name = format_time_items(default_items, local);
    return name + "." + std::string(image_format_text(format));
}

Status validate_file_name_pattern(std::string_view pattern) {
    const std::vector<char32_t> cps = scalars(pattern);
    if (std::all_of(cps.begin(), cps.end(), is_white_space)) return fail(kEmptyPatternText);
    if (!parse_time_pattern(pattern)) return fail(kUnknownPatternText);
    return {};
}

Status validate_jpg_quality(uint8_t quality) {
    if (quality < 1 || quality > 100) return fail(kJpgQualityText);
    return {};
}

Result<Bytes> encode_for_save(std::span<const uint8_t> png, ImageFormat format, uint8_t quality) {
    if (format == ImageFormat::png) return Bytes(png.begin(), png.end());
    auto image = decode_png(png);
    if (!image) return fail(image.error());
    return encode_jpeg(*image, std::clamp<int>(quality, 1, 100));
}

ImageFormat format_from_extension(const std::filesystem::path& chosen, ImageFormat fallback) {
    const std::string name = chosen.filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return fallback;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == "jpg" || extension == "jpeg") return ImageFormat::jpg;
    if (extension == "png") return ImageFormat::png;
    return fallback;
}

std::optional<std::filesystem::path> default_quick_save_folder(KnownFolders* folders) {
    if (!folders) return std::nullopt;
    auto pictures = folders->pictures();
    if (!pictures) return std::nullopt;
    return *pictures / kQuickSaveSubfolder;
}

Result<std::filesystem::path> resolve_quick_save_folder(const std::optional<std::filesystem::path>& quick_save_dir,
                                                        KnownFolders* folders) {
    if (quick_save_dir) return *quick_save_dir;
    if (auto folder = default_quick_save_folder(folders)) return *folder;
    return fail(kNoSaveFolderText);
}

Result<std::filesystem::path> unique_save_path(const std::filesystem::path& folder, std::string_view name) {
    const size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
    for (uint64_t n = 1;; ++n) {
        std::filesystem::path candidate =
            folder / (n == 1 ? std::string(name)
                             : std::string(stem) + "-" + std::to_string(n) + std::string(extension));
        errno = 0;
        // "x": created only if nothing is there, so a file made by another program is never replaced.
        std::FILE* file = std::fopen(candidate.c_str(), "wbx");
        if (file) {
            if (std::fclose(file) != 0) return fail(system_error_text(errno));
            return candidate;
        }
        if (errno != EEXIST) return fail(system_error_text(errno));
    }
}

std::string path_display_text(const std::filesystem::path& path) {
    const std::string native = path.string();
    std::string out;
    for (size_t i = 0; i < native.size();) {
        char32_t cp = 0;
        size_t length = decode_scalar(native, i, cp);
        append_utf8(out, length ? cp : U'\uFFFD');
        i += length ? length : 1;
    }
    return out;
}

}  // namespace veltrox
