#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veltrox {

// The Unicode scalars of UTF-8 text; each byte that does not start a valid scalar
// counts as one `invalid` scalar.
std::vector<char32_t> utf8_scalars(std::string_view text, char32_t invalid);
void append_utf8(std::string& out, char32_t scalar);
bool is_white_space(char32_t scalar);
// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// "<subject> 너무 깁니다(최대 N바이트)": the subject carries its own particle.
std::string too_long_text(std::string_view subject, size_t max_bytes);

// The path as UTF-8 text, invalid bytes (or, where names are UTF-16, lone surrogates) shown as U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

// The path UTF-8 text names: its very bytes where the system's names are bytes; where they are
// UTF-16, invalid bytes become U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace veltrox
