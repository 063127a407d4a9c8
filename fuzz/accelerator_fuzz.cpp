/*
 * Feeds arbitrary bytes to parse_accelerator: a refusal must carry a message, and an accepted
 * hotkey must have a key and only known modifier bits. The parsed value, not the input, is then
 * spelled anew and must parse to an equal value.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/accelerator.h"
#include "fuzz_check.h"

using namespace veltrox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto hotkey = parse_accelerator(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!hotkey) {
        FUZZ_CHECK(!hotkey.error().empty());
        return 0;
    }
    FUZZ_CHECK(!hotkey->key.empty());
    FUZZ_CHECK((hotkey->modifiers & ~(kModifierCtrl | kModifierAlt | kModifierShift | kModifierSuper)) == 0);
    // Another spelling of the same combination, in another order, must give the same value.
    constexpr std::pair<uint8_t, std::string_view> kSpellings[] = {
        {kModifierSuper, "meta"}, {kModifierShift, "SHIFT"}, {kModifierAlt, " Option "}, {kModifierCtrl, "cmdOrCtrl"}};
    std::string respelled = hotkey->key;
    // Names go in front, so the table's order comes out reversed: Shift and Ctrl with key K give
    // "cmdOrCtrl+SHIFT+K".
    for (const auto& [bit, name] : kSpellings)
        if (hotkey->modifiers & bit) respelled = std::string(name) + "+" + respelled;
    const auto again = parse_accelerator(respelled);
    FUZZ_CHECK(again && *again == *hotkey);
    return 0;
}
