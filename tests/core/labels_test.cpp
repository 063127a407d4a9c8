/*
 * Runs window labels through the classification functions in one table and checks that labels are
 * built from numbers in the form the parser reads. An overlay label can belong to its family
 * without having an index, so the two answers are compared separately.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "core/labels.h"

namespace veltrox {
namespace {

struct LabelCase {
    const char* label;
    bool overlay_family;
    // Empty when the text after the prefix is no uint32_t: "overlay-4294967296" is one past the
    // largest value, while a leading plus, as in "overlay-+3", is accepted as 3.
    std::optional<uint32_t> overlay;
    bool pin;
    bool app_window;
};

TEST(Labels, Rules) {
    const LabelCase cases[] = {
        {"overlay-0", true, 0u, false, true},
        {"overlay-12", true, 12u, false, true},
        {"overlay-+3", true, 3u, false, true},
        {"overlay-", true, std::nullopt, false, true},
        {"overlay-x", true, std::nullopt, false, true},
        {"overlay--1", true, std::nullopt, false, true},
        {"overlay-1a", true, std::nullopt, false, true},
        {"overlay-4294967296", true, std::nullopt, false, true},
        {"pin-7", false, std::nullopt, true, true},
        {"pin-", false, std::nullopt, true, true},
        {"main", false, std::nullopt, false, true},
        {"scroll-ctl", false, std::nullopt, false, true},
        {"mainx", false, std::nullopt, false, false},
        {"", false, std::nullopt, false, false},
        {"Overlay-1", false, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(is_overlay_label(c.label), c.overlay_family);
        EXPECT_EQ(overlay_index(c.label), c.overlay);
        EXPECT_EQ(is_pin_label(c.label), c.pin);
        EXPECT_EQ(is_app_window_label(c.label), c.app_window);
    }
    EXPECT_EQ(overlay_label(2), "overlay-2");
    EXPECT_EQ(pin_label(0), "pin-0");
}

}  // namespace
}  // namespace veltrox
