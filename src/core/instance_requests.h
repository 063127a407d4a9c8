#pragma once
#include <array>
#include <string_view>

namespace veltrox {

// What another launch of the program may ask the running one; its command line takes these words.
inline constexpr std::string_view kCaptureRequest = "capture";
inline constexpr std::string_view kSettingsRequest = "settings";
inline constexpr std::string_view kQuitRequest = "quit";
inline constexpr std::array kInstanceRequests{kCaptureRequest, kSettingsRequest, kQuitRequest};

}  // namespace veltrox
