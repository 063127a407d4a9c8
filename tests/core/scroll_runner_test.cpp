/*
 * Runs run_scroll_capture against a simulated scrolling page, with a fake clock, window host and
 * clipboard, and checks the statuses it emits, the wheel turns it sends and the stitched picture
 * it delivers. RunnerRig wires these together; a test adjusts the world, registers timed actions
 * on the clock, then calls run, which returns when the capture has ended. Actions must therefore
 * be registered before run. Expected pictures are cut from the page by row numbers or taken from
 * the view before the start. The last test checks the step size calculation alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/geometry.h"
#include "codec/png_decode.h"
#include "core/scroll_runner.h"
#include "core/scroll_steps.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_scroll_clock.h"
#include "fakes/fake_window_host.h"
#include "fakes/scrolling_world.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

using namespace std::chrono_literals;

// The sizes are compared as well as the bytes, because a 2 × 8 and a 4 × 4 picture hold equally
// many bytes and could match by content.
bool same_image(const RgbaImage& a, const RgbaImage& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// Keeps the size passed along with the PNG apart from the decoded picture, so the two can be
// checked against each other.
struct Pinned {
    RgbaImage image;
    uint32_t width = 0;
    uint32_t height = 0;
};

// One scroll capture of the world's whole window on a 1920 × 1080 monitor at the origin.
struct RunnerRig {
    // By default the control window sits in the monitor's corner, away from the region.
    explicit RunnerRig(ScrollingWorldOptions options, std::optional<Rect> control = std::nullopt)
        : world(options, &host) {
        context.monitor = {0, 0, 1920, 1080};
        context.region = world.window();
        context.control = control.value_or(Rect{1600, 900, 300, 130});
        // A control window that overlaps the region starts hidden, so that the first frame can be
        // grabbed without it. The default one spans x 1600 to 1900 and y 900 to 1030, inside the
        // monitor.
        context.control_shown = intersection_area(context.control, context.region) == 0;
        // The window has to exist before the capture starts, since the clean-up check expects the
        // runner to have removed it.
        EXPECT_TRUE(host.create_window("scroll-ctl", "view=scroll", {}));
        EXPECT_TRUE(host.set_position("scroll-ctl", {context.control.x, context.control.y}));
        EXPECT_TRUE(host.set_size("scroll-ctl", {context.control.w, context.control.h}));
        if (context.control_shown) {
            EXPECT_TRUE(host.show("scroll-ctl"));
        }
        session.auto_scroll = true;
        context.channel = std::make_shared<ScrollControl>();
        // The session slot and the context share one channel; the runner is expected to empty the
        // slot when it ends.
        EXPECT_TRUE(session.scroll.with([&](auto& slot) { slot = context.channel; }));
    }

    void send_at(std::chrono::milliseconds when, ControlMessage message) {
        // The action holds its own share of the channel, so it does not depend on the session slot
        // still being filled when it fires.
        clock.at(when, [channel = context.channel, message] { channel->send(message); });
    }

    void run() {
        // Taken before the start, because wheel turns change what the world shows.
        first_view = world.view();
        // The world fills two places here: wheel turns sent to it change the frames grabbed from
        // it. Saved and pinned PNGs are decoded at once, so the checks compare pixels and not
        // encoder output.
        ScrollRunnerDeps deps{session, host, world, clock, &world, &clipboard,
                              [this](std::span<const uint8_t> png) { saved.push_back(decode_png(png).value()); },
                              [this](Bytes png, uint32_t w, uint32_t h) -> Status {
                                  pinned.push_back({decode_png(png).value(), w, h});
                                  return {};
                              },
                              [this] { ++ended; }};
        run_scroll_capture(std::move(deps), context);
    }

    std::vector<std::string> statuses() const {
        std::vector<std::string> words;
        // Reads every event the host received, in order, and throws if one has no status; a new
        // kind of event without that field would need a filter here.
        for (const auto& [name, payload] : host.events) words.push_back(payload.at("status").get<std::string>());
        return words;
    }
    size_t count(const std::string& status) const { return std::ranges::count(statuses(), status); }

    // Every ending: the slot emptied, the control window gone, the cursor back where the user had it, told once.
    void expect_cleaned_up() const {
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(host.windows.contains("scroll-ctl"));
        EXPECT_EQ(world.cursor, (Point{7, 9}));
        // The cast is needed because this check is const while access to the slot needs a
        // non-const session.
        EXPECT_EQ(const_cast<Session&>(session).scroll.with([](auto& slot) { return slot == nullptr; }).value(), true);
    }

    // The result went to the clipboard, the automatic save and a pin, all the same picture.
    void expect_result(const RgbaImage& expected) const {
        // A failed ASSERT leaves this helper but not the calling test. It guards the dereferences
        // below, and the size checks do the same for saved[0] and pinned[0].
        ASSERT_TRUE(clipboard.image);
        EXPECT_TRUE(same_image(*clipboard.image, expected))
            << clipboard.image->width << "x" << clipboard.image->height << " vs " << expected.width << "x"
            << expected.height;
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_TRUE(same_image(saved[0], expected));
        ASSERT_EQ(pinned.size(), 1u);
        EXPECT_TRUE(same_image(pinned[0].image, expected));
        EXPECT_EQ(pinned[0].width, expected.width);
        EXPECT_EQ(pinned[0].height, expected.height);
    }

    void expect_no_result() const {
        EXPECT_FALSE(clipboard.image);
        EXPECT_TRUE(saved.empty());
        EXPECT_TRUE(pinned.empty());
    }

    DiagnosticLines lines;
    Session session;
    // Must stay declared before the world, which is given its address during construction.
    FakeWindowHost host;
    ScrollingWorld world;
    FakeScrollClock clock;
    FakeClipboard clipboard;
    ScrollRunnerContext context;
    RgbaImage first_view;
    std::vector<RgbaImage> saved;
    std::vector<Pinned> pinned;
    int ended = 0;
};

// Matches whole lines, so a changed number or a missing prefix fails.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

TEST(ScrollRunner, AutomaticScrollingToTheBottomGivesThePageWhole) {
    struct Case {
        const char* name;
        uint32_t header, footer;
        bool control_over_top;
    };
    for (const Case& c : {Case{"plain", 0, 0, false}, Case{"fixed bars", 20, 15, false},
                          Case{"control window over the top rows", 20, 15, true}}) {
        SCOPED_TRACE(c.name);
        ScrollingWorldOptions options{.content_rows = 600, .view_rows = 100, .header = c.header, .footer = c.footer};
        // The captured window is the scrolling view plus the fixed bars: 20 + 100 + 15 = 135 rows
        // in the cases with bars.
        const Rect window{options.origin.x, options.origin.y, options.width, c.header + 100 + c.footer};
        std::optional<Rect> control;
        // Reaches 50 pixels into the window from the left and covers its rows 12 to 51: the last 8
        // header rows and the first 32 of the view. This overlap makes the rig start with the
        // control window hidden.
        if (c.control_over_top) control = Rect{window.x - 250, window.y + 12, 300, 40};
        RunnerRig rig(options, control);
        rig.run();

        // The whole page is expected even with the control window over the top rows; the frame
        // grabbed before it shows is what supplies them.
        rig.expect_result(rig.world.page());
        rig.expect_cleaned_up();
        const auto statuses = rig.statuses();
        ASSERT_GE(statuses.size(), 4u);
        EXPECT_EQ(statuses.front(), "start");
        // A single frame without movement is not enough to call it the end; two in a row come
        // before "bottom".
        EXPECT_EQ(std::vector(statuses.end() - 3, statuses.end()),
                  (std::vector<std::string>{"unchanged", "unchanged", "bottom"}));
        // The four others are "start", the two "unchanged" and "bottom", so each remaining step
        // must have matched.
        EXPECT_EQ(rig.count("ok"), statuses.size() - 4);
        EXPECT_EQ(rig.world.wheel_events.front(), -3) << "the first step turns the wheel towards the user";
        EXPECT_EQ(rig.host.events.front(),
                  std::make_pair(std::string("scroll:progress"),
                                 Json{{"height", window.h}, {"status", "start"}, {"auto", true}}));

        const auto lines = rig.lines.snapshot();
        EXPECT_TRUE(has_line(lines, "[scroll] 높이=" + std::to_string(window.h) + "px 상태=start 자동=true"));
        // The cursor goes to the middle of the region: 60 is half of its 120 columns, and half of
        // 135 rows is 67 after integer division.
        EXPECT_TRUE(has_line(lines, "[scroll] 커서를 (" + std::to_string(window.x + 60) + ", " +
                                                std::to_string(window.y + window.h / 2) + ")로 옮깁니다(영역 120x" +
                                                std::to_string(window.h) + ")"));
        EXPECT_TRUE(has_line(lines, "[scroll] 휠 3클릭"));
        EXPECT_TRUE(has_line(lines, "[scroll] 높이=" + std::to_string(rig.world.page().height) + "px 상태=bottom 자동=true"));
        if (c.control_over_top) {
            ASSERT_GE(rig.world.control_seen.size(), 2u);
            EXPECT_FALSE(rig.world.control_seen[0]) << "the first frame is grabbed before the window shows";
            EXPECT_TRUE(rig.world.control_seen[1]);
        }
    }
}

TEST(ScrollRunner, DirectionAndFallbacksAtTheStart) {
    struct Case {
        const char* name;
        ScrollingWorldOptions options;
        std::vector<std::string> statuses;  // up to the first manual turn
        std::vector<int> first_wheels;
        bool still_automatic;
    };
    // With 600 rows and a view of 100 the last top row is 500, so the first case starts at the
    // end: turning down changes nothing, turning up moves, and that proves the end was reached. In
    // the second case neither direction moves anything, which means "noscroll" and manual mode. In
    // the third the first turn moves the content the wrong way, so the sign flips and stays
    // flipped.
    const Case cases[] = {
        {"content already at its end ends when going up moves it",
         {.content_rows = 600, .view_rows = 100, .start_top = 500},
         {"start", "unchanged", "ok", "bottom"},
         {-3, 3},
         true},
        {"content that does not scroll falls back to manual",
         {.content_rows = 100, .view_rows = 100},
         {"start", "unchanged", "unchanged", "noscroll", "unchanged"},
         {-3, 3},
         false},
        {"a window scrolling the other way round turns once and goes on",
         {.content_rows = 600, .view_rows = 100, .reversed = true, .start_top = 300},
         {"start", "ok", "ok"},
         {-3, 3},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerRig rig(c.options);
        // Needed for the case that falls back to manual, where the capture waits for the user to
        // end it.
        rig.send_at(20s, ControlMessage::finish);
        rig.run();
        auto statuses = rig.statuses();
        ASSERT_GE(statuses.size(), c.statuses.size());
        // Compares the beginning only, since how many statuses follow depends on the case.
        EXPECT_EQ(std::vector(statuses.begin(), statuses.begin() + static_cast<ptrdiff_t>(c.statuses.size())),
                  c.statuses);
        EXPECT_EQ(std::vector(rig.world.wheel_events.begin(), rig.world.wheel_events.begin() + 2), c.first_wheels);
        EXPECT_EQ(rig.session.auto_scroll.load(), c.still_automatic);
        rig.expect_cleaned_up();
    }
    // The reversed window ran down to its end from where it started.
    RunnerRig rig({.content_rows = 600, .view_rows = 100, .reversed = true, .start_top = 300});
    rig.run();
    EXPECT_EQ(rig.statuses().back(), "bottom");
    // The picture begins at row 300, the top of the first view; rows above it that the first,
    // wrong-way turn uncovered are not part of it.
    rig.expect_result(rig.world.rows(300, 600));
}

TEST(ScrollRunner, TheFourHundredthForwardStepIsStitchedAndEndsTheCapture) {
    // One row per notch and at most 30 notches a step give at most 400 * 30 = 12000 rows, short of
    // the last top row 12900. The step limit therefore has to end this capture, not the bottom.
    RunnerRig rig({.width = 100, .content_rows = 13000, .view_rows = 100, .rows_per_notch = 1});
    rig.run();
    const auto statuses = rig.statuses();
    EXPECT_EQ(rig.count("ok"), 400u);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2], "ok");
    EXPECT_EQ(statuses.back(), "toolong");
    EXPECT_LT(rig.world.top, 13000u - 100u) << "the end of the content was not reached";
    // The projection negates each event, so this picks the strongest downward turn.
    EXPECT_EQ(std::ranges::max(rig.world.wheel_events, {}, [](int n) { return -n; }), -30) << "steps are capped at 30";
    // The expected rows run to the bottom of the final view, so the picture must include the step
    // that hit the limit.
    rig.expect_result(rig.world.rows(0, rig.world.top + 100));
    rig.expect_cleaned_up();
}

TEST(ScrollRunner, FourFramesThatMatchNothingFallBackToManual) {
    RunnerRig rig({.content_rows = 600, .view_rows = 100});
    // Each wheel turn spoils the picture, so no frame can be matched with the one before. The step
    // is halved in whole notches and does not fall below one: 3, then 1, 1 and 1. The fourth miss
    // gives up without scrolling back, which leaves seven turns.
    rig.world.scramble_on_wheel = true;
    rig.send_at(30s, ControlMessage::finish);
    rig.run();
    const auto statuses = rig.statuses();
    ASSERT_GE(statuses.size(), 6u);
    EXPECT_EQ(std::vector(statuses.begin(), statuses.begin() + 6),
              (std::vector<std::string>{"start", "nomatch", "nomatch", "nomatch", "nomatch", "stuck"}));
    // Each miss but the last scrolls its step back and halves the step.
    EXPECT_EQ(rig.world.wheel_events, (std::vector<int>{-3, 3, -1, 1, -1, 1, -1}));
    EXPECT_FALSE(rig.session.auto_scroll);
    // Event 5 is "stuck", and it must already report manual mode to whoever listens.
    EXPECT_EQ(rig.host.events[5].second.at("auto"), false);
    // With no matched frame to add, the result is the first frame alone.
    rig.expect_result(rig.first_view);
    rig.expect_cleaned_up();
}

TEST(ScrollRunner, ACursorThatCannotBeMovedFallsBackToManual) {
    RunnerRig rig({.content_rows = 600, .view_rows = 100});
    // This text must come out again in the diagnostic line, behind the runner's own prefix.
    rig.world.refuse_moves = "포인터를 움직일 수 없습니다";
    rig.send_at(2s, ControlMessage::finish);
    rig.run();
    const auto statuses = rig.statuses();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[1], "noinput");
    // Frames are still compared after the fallback, now without any wheel turn.
    EXPECT_EQ(statuses[2], "unchanged");
    EXPECT_TRUE(rig.world.wheel_events.empty());
    EXPECT_TRUE(has_line(rig.lines.snapshot(), "커서를 옮기지 못했습니다: 포인터를 움직일 수 없습니다"));
    EXPECT_TRUE(has_line(rig.lines.snapshot(), "[scroll] 높이=100px 상태=noinput 자동=false"));
    rig.expect_result(rig.first_view);
}

TEST(ScrollRunner, MovingTheMousePausesUntilItRestsOutsideTheControlWindow) {
    struct Case {
        const char* name;
        Point rest_at;
        bool resumes;
    };
    // The control window is at (1600, 900, 300, 130).
    for (const Case& c : {Case{"rest outside", {5, 5}, true}, Case{"rest over the control window", {1700, 950}, false}}) {
        SCOPED_TRACE(c.name);
        // 3000 rows keep the automatic scrolling busy well past the move at one second.
        RunnerRig rig({.content_rows = 3000, .view_rows = 100});
        size_t wheels_at_move = 0, wheels_a_little_later = 0;
        rig.clock.at(1000ms, [&] {
            rig.world.cursor = c.rest_at;
            wheels_at_move = rig.world.wheel_events.size();
        });
        // 900 ms after the move, just inside the second of rest that must pass before scrolling
        // resumes.
        rig.clock.at(1900ms, [&] { wheels_a_little_later = rig.world.wheel_events.size(); });
        // Ends the case that stays paused; the resumed one reaches the bottom by itself.
        rig.send_at(60s, ControlMessage::finish);
        rig.run();

        EXPECT_EQ(rig.count("paused"), 1u);
        EXPECT_EQ(wheels_a_little_later, wheels_at_move) << "no scrolling within the resting second";
        const auto statuses = rig.statuses();
        const auto paused = std::ranges::find(statuses, "paused");
        if (c.resumes) {
            EXPECT_EQ(statuses.back(), "bottom");
            rig.expect_result(rig.world.page());
        } else {
            EXPECT_EQ(paused + 1, statuses.end()) << "nothing after the pause";
            EXPECT_EQ(rig.world.wheel_events.size(), wheels_at_move);
            // How far the page got before the pause depends on timing, so the check is just that a
            // picture was delivered.
            ASSERT_TRUE(rig.clipboard.image);
        }
        // The cursor must return to (7, 9) and not to where the test moved it in the middle of the
        // capture.
        rig.expect_cleaned_up();
    }
}

TEST(ScrollRunner, FinishingBeforeAnythingMovedGivesTheFirstFrame) {
    TempDir temp;
    // A regular file in the place of a parent folder makes creating the dump folder fail.
    write_file(temp.path() / "a-file", "x");
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> dump;
        bool dumps;
    };
    for (const Case& c : {Case{"no dump", std::nullopt, false}, Case{"dump", temp.path() / "frames" / "run", true},
                          Case{"dump folder that cannot be made", temp.path() / "a-file" / "frames", false}}) {
        SCOPED_TRACE(c.name);
        RunnerRig rig({.content_rows = 600, .view_rows = 100, .header = 10});
        rig.context.frame_dump_dir = c.dump;
        // Early enough to come before the first wheel turn, as the empty list of wheel events
        // below confirms.
        rig.send_at(100ms, ControlMessage::finish);
        rig.run();
        EXPECT_EQ(rig.statuses(), std::vector<std::string>{"start"});
        EXPECT_TRUE(rig.world.wheel_events.empty());
        // Holds for all three cases: a dump folder that cannot be made must not cost the user the
        // capture.
        rig.expect_result(rig.first_view);
        rig.expect_cleaned_up();
        if (c.dump) {
            // The line is expected even where the folder cannot be made.
            EXPECT_TRUE(has_line(rig.lines.snapshot(), "[scroll] 프레임을 " + c.dump->string() + " 에 저장합니다"));
        }
        if (c.dumps) {
            const std::string file = read_file(*c.dump / "frame-0001.png");
            auto dumped = decode_png(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
            ASSERT_TRUE(dumped);
            EXPECT_TRUE(same_image(*dumped, rig.first_view));
        }
    }
}

TEST(ScrollRunner, CancelAndErrorsLeaveNoResultAndCleanUp) {
    struct Case {
        const char* name;
        // Number of grabs that succeed before they start failing; empty means that none fails.
        std::optional<size_t> fail_grabs_after;
        std::optional<std::string> line;
    };
    for (const Case& c : {Case{"cancel", std::nullopt, std::nullopt},
                          Case{"first grab fails", 0, "스크롤 캡처 실패: 화면을 찍지 못했습니다"},
                          Case{"a later grab fails", 6, "스크롤 캡처 실패: 화면을 찍지 못했습니다"}}) {
        SCOPED_TRACE(c.name);
        RunnerRig rig({.content_rows = 3000, .view_rows = 100});
        rig.world.fail_grabs_after = c.fail_grabs_after;
        // Both messages fall due at the same moment, and the cancel must win: the finish beside it
        // may not bring a result back.
        rig.send_at(2s, ControlMessage::cancel);
        rig.send_at(2s, ControlMessage::finish);
        rig.run();
        rig.expect_no_result();
        rig.expect_cleaned_up();
        if (c.line) {
            EXPECT_TRUE(has_line(rig.lines.snapshot(), *c.line));
        }
        if (!c.fail_grabs_after) {
            EXPECT_GT(rig.count("ok"), 0u) << "the cancel came while scrolling";
        }
    }
}

TEST(ScrollRunner, ManualScrollingGrowsBothWays) {
    struct Case {
        const char* name;
        bool control_over_top;
        uint32_t first_row;  // of the result, in body rows
    };
    // Rows only ever seen under the control window cannot be in the result.
    for (const Case& c : {Case{"control window elsewhere", false, 90}, Case{"control window over the top", true, 142}}) {
        SCOPED_TRACE(c.name);
        ScrollingWorldOptions options{.content_rows = 600, .view_rows = 100, .start_top = 300};
        std::optional<Rect> control;
        // Spans the full width and covers view rows 12 to 51, which leaves 48 rows below it, more
        // than the 30 a move shifts.
        if (c.control_over_top) control = Rect{options.origin.x, options.origin.y + 12, 300, 40};
        RunnerRig rig(options, control);
        rig.session.auto_scroll = false;
        // Moves smaller than the rows below the control window, so every frame overlaps the one before.
        rig.clock.at(500ms, [&] { rig.world.scroll_rows(30); });
        // The view goes from top 300 to 330, then up 8 * 30 = 240 rows to 90, so rows 90 to 429
        // are passed. With the control window over the top, the first row below it in the last
        // view is 90 + 12 + 40 = 142. Rows 132 to 141 are covered at top 120 and at top 90, so
        // nothing above 142 can join on without a gap.
        for (int i = 0; i < 8; ++i)
            rig.clock.at(800ms + i * 300ms, [&] { rig.world.scroll_rows(-30); });
        // The last move comes at 800 + 7 * 300 = 2900 ms, which leaves 600 ms for its frame to be
        // grabbed.
        rig.send_at(3500ms, ControlMessage::finish);
        rig.run();
        EXPECT_EQ(rig.count("ok"), 9u);
        EXPECT_TRUE(rig.world.wheel_events.empty());
        rig.expect_result(rig.world.rows(c.first_row, 430));
        rig.expect_cleaned_up();
    }
}

TEST(ScrollSteps, NewStepAimsAtNearlyHalfTheRegion) {
    struct Case {
        int32_t step, delta;
        uint32_t height;
        int32_t expected;
    };
    // 5 notches that moved 45 of 100 rows stay at 5, so 45 is on target. The change per step is
    // bounded: no movement doubles 3 to 6 instead of dividing by zero, and 1000 rows from 3
    // notches lower it to 2, though the plain proportion would be under one notch. The slow case
    // in the tall region stops at the cap of 30.
    for (const Case& c : {Case{3, 30, 100, 5}, Case{3, 0, 100, 6}, Case{10, 100, 100, 5}, Case{3, 1000, 100, 2},
                          Case{1, 90, 100, 1}, Case{20, 10, 1000, 30}, Case{5, 45, 100, 5}, Case{3, 54, 100, 3}}) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " delta " + std::to_string(c.delta));
        EXPECT_EQ(next_step(c.step, c.delta, c.height), c.expected);
    }
}

}  // namespace
}  // namespace veltrox
