#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace veltrox {

// Real keyboard and mouse input through SendInput, as the user's devices give it.
void press_keys(const std::vector<WORD>& virtual_keys);    // down, in order
void release_keys(const std::vector<WORD>& virtual_keys);  // up, in reverse order
void tap_keys(const std::vector<WORD>& virtual_keys);      // down, then up
void type_text(const std::wstring& text);
// The cursor to `at`, then one click of the left or right button there.
void click_at(POINT at, bool right_button = false);

}  // namespace veltrox
