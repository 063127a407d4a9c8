/*
 * Turns a hotkey's key name into its virtual-key code by trying single characters, then function
 * keys, then a table of names matched exactly, case included.
 */
#include "windows/hotkey_virtual_key.h"

#include <windows.h>

#include <array>
#include <utility>

namespace veltrox {

unsigned int virtual_key_of_key(const std::string& key) {
    // Letters and digits are their own upper-case character codes.
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
        return static_cast<unsigned char>(key[0]);
    if (key.size() >= 2 && key[0] == 'F' && key[1] != '0') {
        int number = 0;
        for (char digit : key.substr(1)) {
            // Testing `number` before taking another digit keeps it small: "F24" passes with 2 and
            // then 24, while "F30" and "F100" give 0.
            if (digit < '0' || digit > '9' || number > 2) return 0;
            number = number * 10 + (digit - '0');
        }
        // The codes of F1 to F24 are consecutive, so "F3" is VK_F1 + 2.
        return number <= 24 ? VK_F1 + number - 1 : 0;
    }
    static constexpr std::array<std::pair<const char*, unsigned int>, 15> named{{
        {"Space", VK_SPACE},   {"Enter", VK_RETURN},  {"Tab", VK_TAB},      {"Backspace", VK_BACK},
        {"Delete", VK_DELETE}, {"Insert", VK_INSERT}, {"Home", VK_HOME},    {"End", VK_END},
        {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT}, {"Up", VK_UP},        {"Down", VK_DOWN},
        {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"Escape", VK_ESCAPE},
    }};
    for (const auto& [name, code] : named) {
        if (key == name) return code;
    }
    return 0;
}

}  // namespace veltrox
