#pragma once
#include <string_view>

#include "core/command_registry.h"

namespace veltrox {

// The pin actions of hotkeys and the tray, run by name so the pin module supplies them.
inline constexpr std::string_view kPinClipboardAction = "pin_clipboard";
inline constexpr std::string_view kRestorePinAction = "restore_closed_pin";
inline constexpr std::string_view kTogglePinsHiddenAction = "toggle_pins_hidden";
inline constexpr std::string_view kToggleClickThroughAction = "toggle_click_through";

// Runs the named action as a pin action job; its error text becomes the job's failure line.
void start_pin_action(const CommandRegistry& commands, std::string_view name);

}  // namespace veltrox
