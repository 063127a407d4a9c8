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

// "overlay-" and an unsigned decimal number (a leading "+" tolerated); anything else is not an overlay label.
std::optional<uint32_t> overlay_index(std::string_view label);
bool is_pin_label(std::string_view label);

inline constexpr const char* kForeignWindowText = "이 창에서는 명령을 쓸 수 없습니다";

// Labels whose pages may call commands and use the page services.
bool is_app_window_label(std::string_view label);

}  // namespace veltrox
