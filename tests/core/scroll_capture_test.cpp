/*
 * Drives the start, control and quit of a scroll capture through its commands, on fake windows,
 * screens and input. A start puts a control channel into the session's slot, and the later
 * commands reach the runner through that channel. The clock's gate holds the runner at its first
 * sleep, so a test can look at the slot and the windows before they change; the gate has to be
 * opened before a test waits for the end. The placement tests need no such world and check plain
 * functions on rectangles.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/scroll_capture.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_window_host.h"
#include "fakes/gate.h"

namespace veltrox {
namespace {

// Real time, except that every sleep waits until the test opens the gate: the runner stays at its
// first step for as long as the test looks.
struct GatedClock final : ScrollClock {
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds) override { gate.pass(); }
    // Waiting for a message is not gated: it goes to the channel's own timed wait, so only sleeps
    // hold the runner back.
    std::optional<ControlMessage> wait_message(ScrollControl& channel, std::chrono::milliseconds timeout) override {
        return channel.wait_for(timeout);
    }
    Gate gate;
};

// A primary monitor and one left of it and above the primary's top, with a capture open on both.
struct ScrollWorld {
    ScrollWorld()
        : capture(session, host, grab, windows, &input),
          scroll(ScrollCaptureDeps{{session, host, grab, clock, &input, &clipboard, {},
                                    [](Bytes, uint32_t, uint32_t) -> Status { return {}; }, {}},
                                   capture}) {
        // Both lists describe the same two monitors in the same order. The order matters, since
        // `overlay-0` stands for the first and `overlay-1` for the second.
        host.monitor_list = {{Rect{0, 0, 1920, 1080}, 1.0, "primary"}, {Rect{-1280, -300, 1280, 1024}, 1.0, "left"}};
        grab.monitor_list = {{0, 0, 1920, 1080, 1.0f}, {-1280, -300, 1280, 1024, 1.0f}};
        scroll.register_commands(commands);
        EXPECT_TRUE(capture.open_session());
    }
    // A runner still at its first sleep ends once it may go on.
    ~ScrollWorld() { clock.gate.open(); }

    Answer call(const std::string& name, Json args = Json::object(), const std::string& label = "scroll-ctl") {
        return commands.run({name, label, std::move(args)});
    }
    // The region is relative to the monitor of the overlay that sends it: (10, 20) from
    // `overlay-1` is (-1270, -280) on the desktop.
    Answer start(Rect region, const std::string& label = "overlay-0") {
        return call("start_scroll_capture", {{"x", region.x}, {"y", region.y}, {"w", region.w}, {"h", region.h}},
                    label);
    }
    // Copies the shared pointer out, so the result can still be compared after the slot has
    // changed.
    std::shared_ptr<ScrollControl> slot() { return session.scroll.with([](auto& slot) { return slot; }).value(); }
    // Puts a channel in the slot with no runner behind it, so messages stay queued for the test to
    // read; null empties the slot.
    void fill_slot(std::shared_ptr<ScrollControl> channel) {
        ASSERT_TRUE(session.scroll.with([&](auto& slot) { slot = std::move(channel); }));
    }

    Session session;
    FakeWindowHost host;
    FakeScreenGrab grab;
    FakeWindowList windows;
    FakeInput input;
    FakeClipboard clipboard;
    GatedClock clock;
    CaptureSession capture;
    ScrollCapture scroll;
    CommandRegistry commands;
};

// The window's right edge lines up with the region's and its top lies 12 below it: 100 + 800 - 300
// = 600 and 100 + 400 + 12 = 512. Where that would run off the bottom it goes 12 above the region,
// 700 - 130 - 12 = 558, and with no room there either, 12 inside the top. Neither coordinate may
// pass the monitor's left or top edge: 10 + 200 - 300 = -90 becomes 0.
TEST(ScrollCapturePlacement, ControlWindowFollowsTheRegionAndStaysOnTheMonitor) {
    struct Case {
        const char* name;
        Rect monitor;
        Rect region;  // global
        Size window;
        Point expected;
    };
    const Rect primary{0, 0, 1920, 1080};
    for (const auto& c : {
             Case{"below, right-aligned", primary, {100, 100, 800, 400}, {300, 130}, {600, 512}},
             Case{"at the bottom: above", primary, {100, 700, 800, 380}, {300, 130}, {600, 558}},
             Case{"whole monitor: inside near the top", primary, primary, {300, 130}, {1620, 12}},
             Case{"narrower than the window: the monitor's left", primary, {10, 10, 200, 100}, {300, 130}, {0, 122}},
             Case{"monitor at negative coordinates", {-1280, -300, 1280, 1024}, {-1270, -280, 200, 100}, {300, 130},
                  {-1280, -168}},
             Case{"bottom of a negative monitor: above", {-1280, -300, 1280, 1024}, {-1000, 600, 500, 124}, {450, 195},
                  {-950, 393}},
             Case{"taller than the monitor: its top", {0, 0, 400, 100}, {0, 0, 400, 100}, {300, 130}, {100, 0}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scroll_control_position(c.monitor, c.region, c.window), c.expected);
    }
}

// The size is rounded to whole pixels: 130 × 1.25 = 162.5 gives 163. A negative scale gives an
// empty size.
TEST(ScrollCapturePlacement, SizeFollowsTheScale) {
    EXPECT_EQ(scroll_control_size(1.0), (Size{300, 130}));
    EXPECT_EQ(scroll_control_size(1.5), (Size{450, 195}));
    EXPECT_EQ(scroll_control_size(1.25), (Size{375, 163}));
    EXPECT_EQ(scroll_control_size(-2.0), (Size{0, 0}));
}

// What remains is the overlap with the monitor: a width of 400 from x = -100 ends at 300, so 300
// columns are left. An overlap without width or height gives `nullopt`, as at x = 1920 or with -10
// + 10 = 0. The extreme cases need sums wider than 32 bits: INT32_MAX + UINT32_MAX would wrap,
// while INT32_MIN + UINT32_MAX is 2147483647, far past the right edge, so the whole monitor
// remains.
TEST(ScrollCapturePlacement, RegionIsClippedToTheMonitor) {
    struct Case {
        Rect region;
        std::optional<Rect> expected;
    };
    const Size monitor{1920, 1080};
    for (const auto& c : {
             Case{{10, 20, 300, 200}, Rect{10, 20, 300, 200}},
             Case{{-100, -50, 400, 300}, Rect{0, 0, 300, 250}},
             Case{{1800, 1000, 500, 500}, Rect{1800, 1000, 120, 80}},
             Case{{1920, 0, 10, 10}, std::nullopt},
             Case{{0, 0, 0, 10}, std::nullopt},
             Case{{-10, 0, 10, 10}, std::nullopt},
             Case{{INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX}, std::nullopt},
             Case{{INT32_MIN, INT32_MIN, UINT32_MAX, UINT32_MAX}, Rect{0, 0, 1920, 1080}},
         }) {
        SCOPED_TRACE(testing::Message() << c.region.x << "," << c.region.y << " " << c.region.w << "x" << c.region.h);
        EXPECT_EQ(clip_region(c.region.x, c.region.y, c.region.w, c.region.h, monitor), c.expected);
    }
}

// Clipping comes before placement: (-100, -50, 400, 300) becomes (0, 0, 300, 250), which puts the
// window at x = 300 - 300 = 0 and y = 250 + 12 = 262. With the whole monitor chosen the window can
// only lie inside the region, so it stays hidden.
TEST(ScrollCaptureStart, StartOpensTheControlWindowHiddenOnlyWhenItCoversTheRegion) {
    struct Case {
        const char* name;
        const char* overlay;
        Rect region;  // as the overlay sends it
        Rect control;
        bool shown;
    };
    for (const auto& c : {
             Case{"partly off the monitor, clipped", "overlay-0", {-100, -50, 400, 300}, {0, 262, 300, 130}, true},
             Case{"the whole monitor", "overlay-0", {0, 0, 1920, 1080}, {1620, 12, 300, 130}, false},
             Case{"second monitor", "overlay-1", {10, 20, 200, 100}, {-1280, -168, 300, 130}, true},
         }) {
        SCOPED_TRACE(c.name);
        ScrollWorld w;
        // Cleared first to show that a start turns automatic scrolling back on.
        w.session.auto_scroll = false;
        Answer answer = w.start(c.region, c.overlay);
        ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
        EXPECT_TRUE(answer.json.is_null());
        EXPECT_NE(w.slot(), nullptr);
        EXPECT_TRUE(w.session.auto_scroll);
        EXPECT_FALSE(w.capture.capturing()) << "the overlays are gone";

        auto control = w.host.window("scroll-ctl");
        ASSERT_TRUE(control);
        EXPECT_EQ(control->query, "view=scroll");
        EXPECT_EQ((Rect{control->position.x, control->position.y, control->size.w, control->size.h}), c.control);
        EXPECT_EQ(control->visible, c.shown);
        const WindowAttributes& a = control->attributes;
        EXPECT_TRUE(a.frameless && a.always_on_top && a.skip_taskbar && a.shadow && a.drags_window &&
                    a.excluded_from_capture);
        EXPECT_FALSE(a.resizable || a.transparent || a.takes_focus_on_show || a.covers_monitor);

        // The screen capture is already closed here, yet the answer is the busy one: a taken slot
        // is noticed before a missing capture.
        EXPECT_EQ(w.start({0, 0, 10, 10}).error, "이미 스크롤 캡처 중입니다");
    }
}

// A bad region or label leaves the capture open, so another choice is possible; after a refused
// control window the capture is closed. In both cases the slot has to be empty, or later starts
// would be refused as busy.
TEST(ScrollCaptureStart, FailedStartsLeaveTheSlotEmpty) {
    struct Case {
        const char* name;
        Rect region;
        const char* label;
        const char* refused_window;
        const char* error;
        bool capture_left_open;
    };
    for (const auto& c : {
             Case{"x at the monitor's width", {1920, 0, 100, 100}, "overlay-0", nullptr, "선택 영역이 화면 밖입니다", true},
             Case{"zero width", {10, 10, 0, 100}, "overlay-0", nullptr, "선택 영역이 화면 밖입니다", true},
             Case{"above the monitor", {0, -200, 100, 200}, "overlay-1", nullptr, "선택 영역이 화면 밖입니다", true},
             Case{"not an overlay", {0, 0, 100, 100}, "pin-0", nullptr, "캡처한 화면이 없습니다", true},
             Case{"no such overlay", {0, 0, 100, 100}, "overlay-7", nullptr, "캡처한 화면이 없습니다", true},
             Case{"window refused", {0, 0, 100, 100}, "overlay-0", "창을 만들 수 없습니다", "창을 만들 수 없습니다",
                  false},
         }) {
        SCOPED_TRACE(c.name);
        ScrollWorld w;
        if (c.refused_window) w.host.refused["scroll-ctl"] = c.refused_window;
        EXPECT_EQ(w.start(c.region, c.label).error, c.error);
        EXPECT_EQ(w.slot(), nullptr);
        EXPECT_EQ(w.capture.capturing(), c.capture_left_open);
        EXPECT_FALSE(w.host.has_window("scroll-ctl"));
    }

    ScrollWorld ended;
    ASSERT_TRUE(ended.capture.end_session());
    EXPECT_EQ(ended.start({0, 0, 100, 100}).error, "캡처한 화면이 없습니다");
    EXPECT_EQ(ended.call("start_scroll_capture", {{"x", 0}, {"y", 0}, {"w", -1}, {"h", 5}}, "overlay-0").kind,
              Answer::Kind::error);
    EXPECT_EQ(ended.slot(), nullptr);
}

TEST(ScrollCaptureStart, ABusySlotRefusesAndKeepsTheRunningCapture) {
    ScrollWorld w;
    auto running = std::make_shared<ScrollControl>();
    w.fill_slot(running);
    EXPECT_EQ(w.start({0, 0, 100, 100}).error, "이미 스크롤 캡처 중입니다");
    EXPECT_EQ(w.slot(), running);
    EXPECT_TRUE(w.capture.capturing()) << "the overlay stays for another choice";
    EXPECT_FALSE(w.host.has_window("scroll-ctl"));
}

// The commands only queue messages. A second cancel is neither merged nor dropped, and the order
// of the calls is the order in which the channel hands them out.
TEST(ScrollCaptureControl, FinishAndCancelNeedARunningCaptureAndQueueInOrder) {
    ScrollWorld w;
    for (const char* command : {"finish_scroll_capture", "cancel_scroll_capture"})
        EXPECT_EQ(w.call(command).error, "진행 중인 스크롤 캡처가 없습니다") << command;

    auto running = std::make_shared<ScrollControl>();
    w.fill_slot(running);
    for (const char* command : {"cancel_scroll_capture", "cancel_scroll_capture", "finish_scroll_capture"}) {
        Answer answer = w.call(command);
        EXPECT_EQ(answer.kind, Answer::Kind::json) << command << ": " << answer.error;
    }
    EXPECT_EQ(running->poll(), ControlMessage::cancel);
    EXPECT_EQ(running->poll(), ControlMessage::cancel);
    EXPECT_EQ(running->poll(), ControlMessage::finish);
    EXPECT_EQ(running->poll(), std::nullopt);

    w.fill_slot(nullptr);
    EXPECT_EQ(w.call("cancel_scroll_capture").error, "진행 중인 스크롤 캡처가 없습니다");
}

TEST(ScrollCaptureControl, SetAutoWhileIdleOnlySetsTheFlag) {
    ScrollWorld w;
    for (bool enabled : {false, true, false}) {
        EXPECT_EQ(w.call("set_scroll_auto", {{"enabled", enabled}}).kind, Answer::Kind::json);
        EXPECT_EQ(w.session.auto_scroll.load(), enabled);
    }
    // The number 1 is not taken for true. The loop ended on false, so a wrongly accepted value
    // would show in the flag.
    EXPECT_EQ(w.call("set_scroll_auto", {{"enabled", 1}}).kind, Answer::Kind::error);
    EXPECT_FALSE(w.session.auto_scroll);
    EXPECT_EQ(w.slot(), nullptr);
    EXPECT_FALSE(w.host.has_window("scroll-ctl"));
    EXPECT_TRUE(w.capture.capturing());
}

TEST(ScrollCaptureControl, AQuitWaitsForTheRunnerAndAnIdleOneDoesNot) {
    ScrollWorld idle;
    EXPECT_FALSE(idle.scroll.cancel_then([] { FAIL() << "nothing was running"; }));

    // Declared outside the block so that it outlives the world and the callback that sets it.
    std::promise<void> quit;
    {
        ScrollWorld w;
        ASSERT_EQ(w.start({100, 100, 400, 300}).kind, Answer::Kind::json);
        // True means that the callback will come later. It has to come after the slot is emptied
        // and the control window closed, which the checks behind the wait rely on.
        EXPECT_TRUE(w.scroll.cancel_then([&] { quit.set_value(); }));
        EXPECT_NE(w.slot(), nullptr) << "the runner is still at its first sleep";
        w.clock.gate.open();
        ASSERT_EQ(quit.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(w.slot(), nullptr);
        EXPECT_FALSE(w.host.has_window("scroll-ctl"));
    }
}

}  // namespace
}  // namespace veltrox
