#pragma once
#include <cstdint>
#include <string>

namespace veltrox {

// The X keysym (the same number as a GDK keyval) of a canonical hotkey key name such as "A",
// "F3" or "PageUp"; 0 when the name is none the X server knows.
uint32_t keysym_of_key(const std::string& key);

}  // namespace veltrox
