#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace veltrox {

// Real keyboard input through SendInput, as the user's keyboard gives it.
void press_keys(const std::vector<WORD>& virtual_keys);    // down, in order
void release_keys(const std::vector<WORD>& virtual_keys);  // up, in reverse order
void tap_keys(const std::vector<WORD>& virtual_keys);      // down, then up
void type_text(const std::wstring& text);

}  // namespace veltrox
