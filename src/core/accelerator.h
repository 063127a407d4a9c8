#pragma once
#include <string_view>

#include "base/result.h"
#include "platform/hotkeys.h"

namespace veltrox {

// Accelerator text such as "CommandOrControl+Shift+S" or "alt + KeyA": modifiers and exactly
// one key joined by "+", names in any case, blanks around each name allowed. Spellings of the
// same combination give equal values; a fault gives a short Korean reason.
Result<Hotkey> parse_accelerator(std::string_view text);

}  // namespace veltrox
