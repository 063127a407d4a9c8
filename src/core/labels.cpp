/*
 * Builds and recognises window labels by prefix, so that a label carries both the window's family
 * and its number. is_overlay_label and is_pin_label look at the prefix alone, while overlay_index
 * also parses what follows it.
 */
#include "core/labels.h"

#include <charconv>

namespace veltrox {

namespace {
constexpr std::string_view kOverlayPrefix = "overlay-";
constexpr std::string_view kPinPrefix = "pin-";

std::optional<uint32_t> unsigned_decimal(std::string_view text) {
    // from_chars accepts no plus sign, so one is dropped here; "+" alone then fails as empty.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects leftovers such as "3a" and values over 4294967295.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
}  // namespace

std::string overlay_label(uint32_t monitor_index) { return std::string(kOverlayPrefix) + std::to_string(monitor_index); }

std::string pin_label(uint32_t number) { return std::string(kPinPrefix) + std::to_string(number); }

bool is_overlay_label(std::string_view label) { return label.starts_with(kOverlayPrefix); }

std::optional<uint32_t> overlay_index(std::string_view label) {
    if (!is_overlay_label(label)) return std::nullopt;
    return unsigned_decimal(label.substr(kOverlayPrefix.size()));
}

bool is_pin_label(std::string_view label) { return label.starts_with(kPinPrefix); }

bool is_app_window_label(std::string_view label) {
    return label == kMainLabel || label == kScrollControlLabel || is_overlay_label(label) || is_pin_label(label);
}

}  // namespace veltrox
