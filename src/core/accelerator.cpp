/*
 * Turns accelerator text into a Hotkey by cutting it at each "+", trimming and lower-casing the
 * part, then looking it up first among the modifiers and then among the keys. Modifiers gather as
 * bits in one field and the key is stored under its canonical name, so different spellings of a
 * combination end in the same value. Both name tables are built on first use and only read
 * afterwards. The first fault ends the parse with a short reason, which can then be wrapped
 * together with the text for the user.
 */
#include "core/accelerator.h"

#include <map>
#include <string>

#include "core/utf8_text.h"

namespace veltrox {
namespace {

// Several names share one bit, so "Ctrl+Control+A" is refused as a repeated modifier although the
// words differ.
const std::map<std::string, uint8_t>& modifier_names() {
    static const std::map<std::string, uint8_t> names{
        {"ctrl", kModifierCtrl},     {"control", kModifierCtrl}, {"commandorcontrol", kModifierCtrl},
        {"cmdorctrl", kModifierCtrl}, {"alt", kModifierAlt},     {"option", kModifierAlt},
        {"shift", kModifierShift},   {"command", kModifierSuper}, {"cmd", kModifierSuper},
        {"super", kModifierSuper},   {"meta", kModifierSuper},   {"win", kModifierSuper},
    };
    return names;
}

// Lower-case name -> canonical key name.
const std::map<std::string, std::string>& key_names() {
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> n{
            {"space", "Space"},       {"enter", "Enter"},       {"return", "Enter"},     {"tab", "Tab"},
            {"backspace", "Backspace"}, {"delete", "Delete"},   {"del", "Delete"},       {"insert", "Insert"},
            {"home", "Home"},         {"end", "End"},           {"pageup", "PageUp"},    {"pagedown", "PageDown"},
            {"up", "Up"},             {"arrowup", "Up"},        {"down", "Down"},        {"arrowdown", "Down"},
            {"left", "Left"},         {"arrowleft", "Left"},    {"right", "Right"},      {"arrowright", "Right"},
            {"escape", "Escape"},     {"esc", "Escape"},
        };
        // Letters and digits get two spellings each: "a" and "keya" both give "A", "5" and
        // "digit5" both give "5".
        for (char c = 'A'; c <= 'Z'; ++c) {
            const std::string upper(1, c), lower(1, static_cast<char>(c - 'A' + 'a'));
            n[lower] = upper;
            n["key" + lower] = upper;  // physical key code
        }
        for (char c = '0'; c <= '9'; ++c) {
            n[std::string(1, c)] = std::string(1, c);
            n["digit" + std::string(1, c)] = std::string(1, c);
        }
        for (int f = 1; f <= 24; ++f) n["f" + std::to_string(f)] = "F" + std::to_string(f);
        return n;
    }();
    return names;
}

// Touches only A to Z, so the bytes of other UTF-8 characters pass through unchanged whatever the
// locale.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string invalid_accelerator_text(std::string_view text, const std::string& reason) {
    return "'" + std::string(text) + "'은(는) 올바른 단축키가 아닙니다 (" + reason + ")";
}

Result<Hotkey> parse_accelerator(std::string_view text) {
    if (trim_white_space(text).empty()) return fail("단축키가 비어 있습니다");
    Hotkey hotkey;
    std::string_view key_part;
    size_t start = 0;
    while (true) {
        const size_t plus = text.find('+', start);
        // After the last "+", plus is npos and the length covers the rest of the text. "Ctrl+A"
        // gives "Ctrl" with plus at 4, then "A" from 5 on.
        const std::string_view part = trim_white_space(text.substr(start, plus - start));
        // Catches "+A", "A++B" and also "A+", where start equals the text size and substr gives an
        // empty view.
        if (part.empty()) return fail("'+' 앞뒤에 이름이 없습니다");
        const std::string name = ascii_lower(part);
        if (auto modifier = modifier_names().find(name); modifier != modifier_names().end()) {
            if (hotkey.modifiers & modifier->second) return fail("보조 키가 두 번 들어 있습니다: " + std::string(part));
            hotkey.modifiers |= modifier->second;
        } else if (auto key = key_names().find(name); key != key_names().end()) {
            // A second key is refused even when it repeats the first, as in "A+A".
            if (!key_part.empty())
                return fail("키는 하나만 쓸 수 있습니다: " + std::string(key_part) + ", " + std::string(part));
            key_part = part;
            hotkey.key = key->second;
        } else {
            return fail("알 수 없는 키 이름입니다: " + std::string(part));
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Reached with modifiers alone, as in "Ctrl+Shift".
    if (hotkey.key.empty()) return fail("보조 키 말고 키가 하나 있어야 합니다");
    return hotkey;
}

}  // namespace veltrox
