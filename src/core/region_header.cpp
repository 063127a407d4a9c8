/*
 * Reads a signed "x,y" position from a request header. region_of looks up the header, parse_region
 * splits its text and signed_decimal converts each half. Every failure becomes an empty optional,
 * so callers cannot tell a missing header from a malformed one.
 */
#include "core/region_header.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace veltrox {

namespace {

// Header values may only hold visible ASCII and tab; anything else is refused before parsing.
bool is_header_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c > ' ' && c < 0x7f); });
}

std::optional<int32_t> signed_decimal(std::string_view text) {
    bool negative = false;
    // The sign is removed by hand because from_chars accepts no plus sign and, for an unsigned
    // type, no minus.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Refuses an empty half, a lone sign, blanks and a second comma: "1,2,3" leaves "2,3" for y,
    // which fails here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
    const uint64_t limit = negative ? uint64_t{1} << 31 : static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (magnitude > limit) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

}  // namespace

std::optional<Point> parse_region(std::string_view text) {
    if (!is_header_text(text)) return std::nullopt;
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto x = signed_decimal(text.substr(0, comma));
    auto y = signed_decimal(text.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

std::optional<Point> region_of(const RawBody& body) {
    auto header = body.headers.find("x-region");
    if (header == body.headers.end()) return std::nullopt;
    return parse_region(header->second);
}

}  // namespace veltrox
