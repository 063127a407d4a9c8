/*
 * Checks the commands that move and resize a pin window: zoom, quarter turn, resize to a given
 * size and the thumbnail toggle. Each test places a pin on a fake host, sends commands through the
 * registry as that pin would, and compares the resulting rectangle. Thumbnail mode lives in the
 * session rather than in the window, so the order of toggles and zooms matters and is tested too.
 */
#include <gtest/gtest.h>

#include "core/pin_geometry.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_window_host.h"

namespace veltrox {
namespace {

// Googletest builds a new fixture for each test, so windows and thumbnail entries never carry over
// between tests. Within one test they do: clearing the host's windows leaves the session's
// thumbnails in place.
struct PinGeometryTest : ::testing::Test {
    PinGeometryTest() { geometry.register_commands(commands); }

    void make_pin(const std::string& label, const Rect& r) {
        ASSERT_TRUE(host.create_window(label, "view=pin&label=" + label, WindowAttributes{}));
        ASSERT_TRUE(host.set_position(label, {r.x, r.y}));
        ASSERT_TRUE(host.set_size(label, {r.w, r.h}));
    }
    // A missing window gives an all-zero rectangle, which no expectation here uses, so a vanished
    // pin fails the comparison.
    Rect rect_of(const std::string& label) {
        auto w = host.window(label);
        return w ? Rect{w->position.x, w->position.y, w->size.w, w->size.h} : Rect{};
    }
    Answer call(const std::string& name, Json args = Json::object(), const std::string& label = "pin-0") {
        return commands.run({name, label, std::move(args)});
    }
    Answer zoom(double factor, bool at_cursor) { return call("pin_zoom", {{"factor", factor}, {"atCursor", at_cursor}}); }
    Answer toggle() { return call("pin_toggle_thumbnail"); }
    bool is_thumbnail() {
        return session.thumbnails.with([](auto& t) { return t.contains("pin-0"); }).value();
    }

    Session session;
    FakeWindowHost host;
    FakeInput input;
    PinGeometry geometry{session, host, &input};
    CommandRegistry commands;
};

TEST_F(PinGeometryTest, ZoomStaysWithinTheSideLimitsAroundItsAnchor) {
    struct Case {
        const char* name;
        Rect pin;
        double factor;
        bool at_cursor;
        Result<Point> cursor;
        Rect expected;
    };
    const Result<Point> no_cursor = fail("no pointer");
    // A limit shortens the factor, not just one side. Shrinking 100x50 by 0.1 would give 5 rows,
    // so the factor becomes 24 / 50 = 0.48 and the size 48x24. A 10x5000 pin would need 2.4 to
    // reach 24, making the long side 12000, so it stays unchanged. With the cursor at (120, 110),
    // the offset (20, 10) doubles to (40, 20) and the corner lands on (80, 90).
    const Case cases[] = {
        {"short side stops at 24", {0, 0, 100, 50}, 0.1, false, Point{}, {26, 13, 48, 24}},
        {"long side stops at 8192", {0, 0, 4000, 100}, 4, false, Point{}, {-2096, -52, 8192, 205}},
        {"cursor inside anchors there", {100, 100, 200, 100}, 2, true, Point{120, 110}, {80, 90, 400, 200}},
        {"cursor outside: the centre", {100, 100, 200, 100}, 2, true, Point{50, 50}, {0, 50, 400, 200}},
        {"right edge is outside", {100, 100, 200, 100}, 2, true, Point{300, 110}, {0, 50, 400, 200}},
        {"keys zoom at the centre", {100, 100, 200, 100}, 2, false, Point{120, 110}, {0, 50, 400, 200}},
        {"unreadable cursor: the centre", {100, 100, 200, 100}, 2, true, no_cursor, {0, 50, 400, 200}},
        {"limits that cannot both hold", {0, 0, 10, 5000}, 3, false, Point{}, {0, 0, 10, 5000}},
        {"negative coordinates", {-500, -500, 100, 100}, 0.5, false, Point{}, {-475, -475, 50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The label is reused for each case, so the previous window has to go first.
        host.windows.clear();
        make_pin("pin-0", c.pin);
        input.cursor = c.cursor;
        ASSERT_EQ(zoom(c.factor, c.at_cursor).kind, Answer::Kind::json);
        EXPECT_EQ(rect_of("pin-0"), c.expected);
    }
}

TEST_F(PinGeometryTest, QuarterTurnsAndResizesKeepTheCentre) {
    make_pin("pin-0", {100, 100, 300, 200});
    ASSERT_EQ(call("pin_swap_axes").kind, Answer::Kind::json);
    // The centre (250, 200) stays put: 250 - 200/2 = 150 and 200 - 300/2 = 50. Turning back gives
    // the exact start, so even sizes do not drift.
    EXPECT_EQ(rect_of("pin-0"), (Rect{150, 50, 200, 300}));
    ASSERT_EQ(call("pin_swap_axes").kind, Answer::Kind::json);
    EXPECT_EQ(rect_of("pin-0"), (Rect{100, 100, 300, 200}));

    ASSERT_EQ(call("pin_resize_to", {{"w", 600}, {"h", 400}}).kind, Answer::Kind::json);
    EXPECT_EQ(rect_of("pin-0"), (Rect{-50, 0, 600, 400}));
    ASSERT_EQ(call("pin_resize_to", {{"w", 300}, {"h", 200}}).kind, Answer::Kind::json);
    EXPECT_EQ(rect_of("pin-0"), (Rect{100, 100, 300, 200}));
    // Halving truncates toward zero, also when the pin grows.
    ASSERT_EQ(call("pin_resize_to", {{"w", 401}, {"h", 201}}).kind, Answer::Kind::json);
    // From 300x200, x moves by (300 - 401) / 2 = -50.5, cut to -50, and y by -0.5, cut to 0.
    // Rounding down instead would give 49 and 99.
    EXPECT_EQ(rect_of("pin-0"), (Rect{50, 100, 401, 201}));

    EXPECT_EQ(call("pin_resize_to", {{"w", -1}, {"h", 201}}).kind, Answer::Kind::error);
    EXPECT_EQ(rect_of("pin-0"), (Rect{50, 100, 401, 201}));
}

TEST_F(PinGeometryTest, ThumbnailShrinksAtTheCornerAndGoesBackToWhereItWas) {
    make_pin("pin-0", {100, 100, 800, 400});
    ASSERT_EQ(toggle().kind, Answer::Kind::json);
    // The long side shrinks to 160, so 800x400 scales by 0.2 to 160x80 with the top-left corner
    // fixed.
    EXPECT_EQ(rect_of("pin-0"), (Rect{100, 100, 160, 80}));
    ASSERT_TRUE(host.set_position("pin-0", {500, 500}));
    ASSERT_EQ(toggle().kind, Answer::Kind::json);
    // Going back uses the saved rectangle, position included, so the move made while small is
    // dropped.
    EXPECT_EQ(rect_of("pin-0"), (Rect{100, 100, 800, 400}));
    EXPECT_FALSE(is_thumbnail());

    host.windows.clear();
    make_pin("pin-0", {10, 10, 100, 120});
    ASSERT_EQ(toggle().kind, Answer::Kind::json);
    EXPECT_EQ(rect_of("pin-0"), (Rect{10, 10, 100, 120})) << "no larger than 160: the size stays";
    // The mode is entered even though nothing shrank, so the next toggle counts as a restore.
    EXPECT_TRUE(is_thumbnail());
}

TEST_F(PinGeometryTest, ZoomLeavesThumbnailModeSoTheNextToggleShrinksAgain) {
    make_pin("pin-0", {100, 100, 800, 400});
    ASSERT_EQ(toggle().kind, Answer::Kind::json);
    ASSERT_EQ(zoom(2, false).kind, Answer::Kind::json);
    // Zoom starts from the thumbnail's own 160x80, centred on (180, 140), not from the saved
    // 800x400.
    EXPECT_EQ(rect_of("pin-0"), (Rect{20, 60, 320, 160}));
    EXPECT_FALSE(is_thumbnail());
    ASSERT_EQ(toggle().kind, Answer::Kind::json);
    EXPECT_EQ(rect_of("pin-0"), (Rect{20, 60, 160, 80}));
    ASSERT_EQ(toggle().kind, Answer::Kind::json);
    // The restore returns to the zoomed rectangle, which shows that the older saved one was
    // discarded.
    EXPECT_EQ(rect_of("pin-0"), (Rect{20, 60, 320, 160}));
}

TEST_F(PinGeometryTest, AFailedPlacementLeavesThePinNormal) {
    make_pin("pin-0", {0, 0, 800, 400});
    host.refused["pin-0"] = "창을 옮기지 못했습니다";
    EXPECT_EQ(toggle().error, "창을 옮기지 못했습니다");
    EXPECT_FALSE(is_thumbnail());
    host.refused.clear();
    ASSERT_EQ(toggle().kind, Answer::Kind::json);
    // Had the failed toggle left a thumbnail entry behind, this one would restore 800x400 instead
    // of shrinking.
    EXPECT_EQ(rect_of("pin-0"), (Rect{0, 0, 160, 80})) << "a shrink, not a restore";
}

TEST_F(PinGeometryTest, CommandsActOnlyOnTheCallingPin) {
    make_pin("pin-0", {0, 0, 300, 200});
    const std::pair<const char*, Json> commands_and_args[] = {
        {"pin_zoom", {{"factor", 2}, {"atCursor", false}}},
        {"pin_resize_to", {{"w", 10}, {"h", 10}}},
        {"pin_swap_axes", Json::object()},
        {"pin_toggle_thumbnail", Json::object()},
    };
    for (const auto& [name, args] : commands_and_args) {
        SCOPED_TRACE(name);
        // Neither calling window exists here, so the two different errors show that the kind of
        // label is checked before the window is looked up.
        EXPECT_EQ(call(name, args, "overlay-0").error, "이 창에서는 명령을 쓸 수 없습니다");
        EXPECT_EQ(call(name, args, "pin-9").error, "창을 찾을 수 없습니다: pin-9");
    }
    EXPECT_EQ(rect_of("pin-0"), (Rect{0, 0, 300, 200}));
}

TEST_F(PinGeometryTest, ADamagedThumbnailLockIsReported) {
    make_pin("pin-0", {0, 0, 300, 200});
    EXPECT_THROW((void)session.thumbnails.with([](auto&) { throw std::runtime_error("mid-update"); }),
                 std::runtime_error);
    // Zoom needs this lock as well, because it ends thumbnail mode. Both commands must fail
    // without having changed the window.
    EXPECT_EQ(zoom(2, false).error, "poisoned lock: another task failed inside");
    EXPECT_EQ(toggle().error, "poisoned lock: another task failed inside");
    EXPECT_EQ(rect_of("pin-0"), (Rect{0, 0, 300, 200}));
}

}  // namespace
}  // namespace veltrox
