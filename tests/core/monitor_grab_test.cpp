/*
 * Checks how wanted monitor rectangles are paired with grabber candidates, whose sizes and
 * positions may be given before scaling. The answer lists candidates in the order of the wanted
 * monitors, or fails as a whole with one text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/monitor_grab.h"

namespace veltrox {
namespace {

TEST(MonitorMatching, SizesPositionsScaleAndOrder) {
    struct Case {
        const char* name;
        std::vector<Rect> monitors;
        std::vector<GrabMonitor> candidates;
        std::vector<size_t> chosen;  // indexes into candidates; empty: fails
    };
    // For the scaled position case, 2048 × 1.25 = 2560 and -2048 × 1.25 = -2560, but 1333 × 1.5 =
    // 1999.5 must still match 2000. In the equal scores case x 5 is nearer than x 9, yet the later
    // candidate wins, so nearness does not decide.
    const Case cases[] = {
        {"exact", {{0, 0, 1920, 1080}}, {{0, 0, 1920, 1080, 1.0f}}, {0}},
        {"scaled sizes", {{0, 0, 3840, 2160}}, {{0, 0, 1920, 1080, 2.0f}}, {0}},
        {"scaled position", {{-2560, 0, 2560, 1440}, {0, 0, 3000, 2000}},
         {{0, 0, 2000, 1333, 1.5f}, {-2048, 0, 2048, 1152, 1.25f}}, {1, 0}},
        {"same size told apart by position", {{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}},
         {{0, 0, 1920, 1080, 1.0f}, {1920, 0, 1920, 1080, 1.0f}}, {1, 0}},
        {"equal scores: later wins", {{0, 0, 1920, 1080}}, {{5, 0, 1920, 1080, 1.0f}, {9, 0, 1920, 1080, 1.0f}}, {1}},
        {"size mismatch fails", {{0, 0, 1920, 1080}}, {{0, 0, 1920, 1200, 1.0f}}, {}},
        {"no candidates fails", {{0, 0, 1920, 1080}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto matched = match_grab_monitors(c.monitors, c.candidates);
        if (c.chosen.empty()) {
            ASSERT_FALSE(matched);
            EXPECT_EQ(matched.error(), "모니터를 찾지 못했습니다");
            continue;
        }
        ASSERT_TRUE(matched);
        ASSERT_EQ(matched->size(), c.chosen.size());
        for (size_t i = 0; i < c.chosen.size(); ++i) EXPECT_EQ((*matched)[i], c.candidates[c.chosen[i]]);
    }
}

}  // namespace
}  // namespace veltrox
