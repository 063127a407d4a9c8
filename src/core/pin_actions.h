#pragma once
#include <string_view>

#include "core/command_registry.h"
#include "core/settings.h"

namespace veltrox {

// The pin actions of hotkeys and the tray, each registered by the pin module as a command under
// the one name its hotkey action and tray entry also use: three bindable ones and the tray's restore.
inline constexpr std::string_view kRestoreAction = "restore";

bool is_pin_action(std::string_view name);

// Runs the named action as a pin action job; its error text becomes the job's failure line.
void start_pin_action(const CommandRegistry& commands, std::string_view name);

}  // namespace veltrox
