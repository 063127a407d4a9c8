/*
 * Pins the rectangle arithmetic used to place windows on monitors, including monitors at negative
 * coordinates. Edges are half-open throughout, so rectangles that merely touch share nothing, and
 * a point on a shared border belongs to the monitor that starts there.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/geometry.h"

namespace veltrox {
namespace {

TEST(Geometry, ClipToMonitorMakesRectanglesMonitorLocal) {
    const Rect left_monitor{-1280, 0, 1280, 1024};
    struct Case {
        Rect window;
        std::optional<Rect> clipped;
    };
    // Subtracting the monitor's origin makes the result local. In the second row the window spans
    // x from -100 to 200 and the monitor ends at 0, so 100 columns remain, starting at -100 + 1280
    // = 1180.
    const Case cases[] = {
        {{-1000, 100, 200, 50}, Rect{280, 100, 200, 50}},   // inside a negative monitor
        {{-100, 10, 300, 20}, Rect{1180, 10, 100, 20}},     // straddles into the primary
        {{-1300, -10, 40, 40}, Rect{0, 0, 20, 30}},         // off the top-left corner
        {{0, 0, 100, 100}, std::nullopt},                   // touches the right edge only
        {{-1280, 1024, 10, 10}, std::nullopt},              // below
        {{-2000, 0, 720, 5}, std::nullopt},                 // ends exactly at the left edge
    };
    for (const auto& c : cases) EXPECT_EQ(clip_to_monitor(c.window, left_monitor), c.clipped);
}

TEST(Geometry, BestMonitorAndMonitorAtPoint) {
    const std::vector<Rect> monitors{{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}};
    // 100 of the 150 columns lie on the left monitor, so it wins; starting at -50 leaves it 50
    // against 100.
    EXPECT_EQ(best_monitor(monitors, {-100, 0, 150, 10}), 0u);
    EXPECT_EQ(best_monitor(monitors, {-50, 0, 150, 10}), 1u);
    EXPECT_EQ(best_monitor(monitors, {-50, 0, 100, 10}), 1u) << "equal parts: the later monitor";
    EXPECT_EQ(best_monitor(monitors, {5000, 0, 10, 10}), std::nullopt);
    EXPECT_EQ(intersection_area({0, 0, 10, 10}, {5, 5, 10, 10}), 25u);
    EXPECT_EQ(intersection_area({0, 0, 10, 10}, {10, 0, 10, 10}), 0u);

    EXPECT_EQ(monitor_at_point(monitors, {-1, 5}).value(), monitors[0]);
    EXPECT_EQ(monitor_at_point(monitors, {0, 5}).value(), monitors[1]);
    EXPECT_EQ(monitor_at_point(monitors, {9999, 9999}).value(), monitors[0]) << "none contains it: the first";
    EXPECT_EQ(monitor_at_point({}, {0, 0}).error(), "모니터가 없습니다");
}

}  // namespace
}  // namespace veltrox
