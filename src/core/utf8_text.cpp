/*
 * Decodes and encodes UTF-8 by hand and builds on that to trim white space and to convert between
 * paths and displayable text. decode_scalar is the strict core: utf8_scalars and trim_white_space
 * step through text with it and move on by a single byte where it finds no valid character. Text
 * meant for display gets U+FFFD in place of what cannot be decoded, so it is valid UTF-8 but may
 * not lead back to the same path.
 */
#include "core/utf8_text.h"

#include <algorithm>

namespace veltrox {
namespace {

// Length of the valid UTF-8 scalar at `at`, 0 when the bytes there are not one.
size_t decode_scalar(std::string_view s, size_t at, char32_t& cp) {
    // The byte goes through unsigned char because a plain char may be signed, which would break
    // the comparisons below. `at` must lie inside the text, as the lead byte is read without a
    // check.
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
    // A sequence cut off by the end of the text is refused before the loop could read past it.
    if (at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: EA B0 80 starts as 0xA, becomes 0x2B0 and ends as
        // 0xAC00.
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    // min rejects overlong forms, such as C0 80 for 0. The other tests reject values past
    // Unicode's end, such as F4 90 80 80 for 0x110000, and surrogates, such as ED A0 80 for
    // 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::vector<char32_t> utf8_scalars(std::string_view text, char32_t invalid) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t length = decode_scalar(text, i, cp);
        out.push_back(length ? cp : invalid);
        // Stepping one byte past a bad one lets decoding resume at the next character: 41 FF 42
        // gives A, `invalid`, B. The step is at least one, so the loop ends.
        i += length ? length : 1;
    }
    return out;
}

// The value is not checked; a surrogate would come out as three bytes that decode_scalar refuses,
// so callers replace those first.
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
    // These are the characters with Unicode's White_Space property, independent of the locale; the
    // zero-width space U+200B is not among them.
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    // These start values make text without content come out empty, since first stays above or
    // equal to end. For " a b " they end as 1 and 4, giving "a b" with its inner blank kept. The
    // result views the caller's text and must not outlive it.
    size_t first = text.size(), end = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t length = decode_scalar(text, i, cp);
        // A stray byte is content, never white space.
        if (!length || !is_white_space(cp)) {
            first = std::min(first, i);
            end = i + (length ? length : 1);
        }
        i += length ? length : 1;
    }
    return first < end ? text.substr(first, end - first) : std::string_view();
}

// The subject brings its own Korean particle: "단축키가" with 128 gives "단축키가 너무 깁니다(최대 128바이트)".
std::string too_long_text(std::string_view subject, size_t max_bytes) {
    return std::string(subject) + " 너무 깁니다(최대 " + std::to_string(max_bytes) + "바이트)";
}

namespace {

// Names that are bytes.
std::string display_text(std::string_view name) {
    std::string out;
    for (char32_t cp : utf8_scalars(name, U'\uFFFD')) append_utf8(out, cp);
    return out;
}

// Names that are UTF-16.
[[maybe_unused]] std::string display_text(std::wstring_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char32_t unit = static_cast<char32_t>(name[i]);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
        // At the last unit next is 0, which is no low surrogate, so a high one left there becomes
        // U+FFFD.
        const char32_t next = i + 1 < name.size() ? static_cast<char32_t>(name[i + 1]) : 0;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step after it skips the second half.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            append_utf8(out, high || low ? U'\uFFFD' : unit);
        }
    }
    return out;
}

}  // namespace

std::string path_display_text(const std::filesystem::path& path) {
    // The path's own character type picks the overload, bytes or UTF-16.
    return display_text(std::basic_string_view<std::filesystem::path::value_type>(path.native()));
}

std::filesystem::path path_from_utf8(std::string_view text) {
    try {
        // char8_t input tells the path that the text is UTF-8, whatever the locale. Where names
        // are bytes they are kept as given, even when invalid.
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    } catch (const std::filesystem::filesystem_error&) {
        // Only a system whose names are UTF-16 refuses bytes that are not UTF-8.
        const std::string valid = display_text(text);
        return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
    }
}

}  // namespace veltrox
