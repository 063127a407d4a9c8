#pragma once
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/hotkeys.h"

namespace veltrox {

// Accelerator text such as "CommandOrControl+Shift+S" or "alt + KeyA": modifiers and exactly
// one key joined by "+", names in any case, blanks around each name allowed. Spellings of the
// same combination give equal values; a fault gives a short Korean reason.
Result<Hotkey> parse_accelerator(std::string_view text);

// What the user reads about a combination that does not parse: the text and the parser's reason.
std::string invalid_accelerator_text(std::string_view text, const std::string& reason);

}  // namespace veltrox
