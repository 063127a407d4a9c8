#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrox {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kScrollControlLabel = "scroll-ctl";

std::string overlay_label(uint32_t monitor_index);
std::string pin_label(uint32_t number);

// Any label in the overlay family, numbered or not.
bool is_overlay_label(std::string_view label);
// "overlay-" and an unsigned decimal number (a leading "+" tolerated); anything else is not an overlay label.
std::optional<uint32_t> overlay_index(std::string_view label);
bool is_pin_label(std::string_view label);

// Labels whose pages may call commands and use the page services.
bool is_app_window_label(std::string_view label);

}  // namespace veltrox
