#pragma once
#include <string>

namespace veltrox {

// The Win32 virtual-key code of a canonical hotkey key name such as "A", "F3" or "PageUp";
// 0 when the name is none Windows has a key for.
unsigned int virtual_key_of_key(const std::string& key);

}  // namespace veltrox
