#pragma once
#include <array>
#include <string_view>

namespace veltrox {

// What another launch of the program may ask the running one; its command line takes these words.
inline constexpr std::string_view kCaptureRequest = "capture";
inline constexpr std::string_view kSettingsRequest = "settings";
inline constexpr std::string_view kQuitRequest = "quit";
// The hotkeys' other actions, by their ids, so a desktop that binds keys itself can start each of them.
inline constexpr std::string_view kPasteRequest = "paste";
inline constexpr std::string_view kToggleHideRequest = "toggle_hide";
inline constexpr std::string_view kToggleClickThroughRequest = "toggle_click_through";
inline constexpr std::array kInstanceRequests{kCaptureRequest,     kSettingsRequest,   kQuitRequest,
                                              kPasteRequest,       kToggleHideRequest, kToggleClickThroughRequest};

}  // namespace veltrox
