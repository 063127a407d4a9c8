/*
 * Drives a CaptureSession through fakes of the window host, screen grabber, window list and
 * pointer, then checks its answers and what it left in those fakes. Most tests open a session and
 * send commands under an overlay's label, whose number picks the monitor from the host's list.
 * open_session has done its work when it returns, so its effects are checked at once.
 * start_capture and start_pin_edit may finish after they return, so those tests poll for events or
 * flags with a time limit. Where each case opens its own session, it builds a new CaptureWorld so
 * that no state carries over.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "base/raw_capture.h"
#include "core/capture_session.h"
#include "core/diagnostics.h"
#include "core/scroll_control.h"
#include "core/window_presets.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_window_host.h"

namespace veltrox {

namespace {

// Everything a capture touches, as fakes.
struct CaptureWorld {
    CaptureWorld() : capture(session, host, grab, windows, &input, nullptr, std::chrono::milliseconds(0)) {
        // The host's order sets the overlay numbers: the primary is overlay-0, the left monitor
        // overlay-1. The grabber lists the same two the other way round, so pairing them by list
        // position would read the wrong screen; they have to be paired by rectangle.
        host.monitor_list = {{Rect{0, 0, 1920, 1080}, 1.0, "primary"}, {Rect{-1280, 0, 1280, 1024}, 1.0, "left"}};
        grab.monitor_list = {{-1280, 0, 1280, 1024, 1.0f}, {0, 0, 1920, 1080, 1.0f}};
        capture.register_commands(commands);
    }
    // The label stands for the window sending the command, which is how one command can answer
    // differently for each monitor.
    Answer call(const std::string& name, const std::string& label, Json args = Json::object()) {
        return commands.run({name, label, std::move(args)});
    }
    Session session;
    FakeWindowHost host;
    FakeScreenGrab grab;
    FakeWindowList windows;
    FakeInput input;
    CommandRegistry commands;
    // Declared last because members are built in declaration order and this one is handed the
    // fakes above. It is also destroyed first, while they still exist.
    CaptureSession capture;
};

// The world is a separate base so that table tests can also build one per case inside a test body.
struct CaptureFixture : ::testing::Test, CaptureWorld {};

// No capture is an error for commands that need a picture or a monitor, but the window list and
// preselection answer empty and a ready signal is accepted.
TEST_F(CaptureFixture, WithoutACaptureTheReadCommandsAnswerEmpty) {
    EXPECT_EQ(call("get_capture", "overlay-0").error, "캡처한 화면이 없습니다");
    EXPECT_EQ(call("get_windows", "overlay-0").json, Json::array());
    EXPECT_EQ(call("get_preselect", "overlay-0").json, nullptr);
    EXPECT_EQ(call("move_cursor", "overlay-0", {{"x", 1}, {"y", 1}}).error, "캡처한 화면이 없습니다");
    EXPECT_EQ(call("overlay_ready", "overlay-0").kind, Answer::Kind::json);
}

TEST_F(CaptureFixture, OpenStoresEachMonitorPlacesOverlaysThenAnnounces) {
    // The first window runs from x -100 to 200 and crosses the border at 0, the second lies off
    // both monitors and must drop out, and the third is wholly on the primary.
    windows.windows = {{-100, 50, 300, 200}, {5000, 0, 10, 10}, {10, 20, 30, 40}};
    ASSERT_TRUE(capture.open_session());

    // Grabs follow the host's order, primary first, not the order of the grabber's own list.
    EXPECT_EQ(grab.grabbed, (std::vector<Rect>{{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}}));
    Answer primary = call("get_capture", "overlay-0");
    ASSERT_EQ(primary.kind, Answer::Kind::bytes);
    auto size = raw_capture_size(*primary.bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 1920u);
    // The first byte after the header is the low byte of the monitor's x. -1280 is -5 × 256, so
    // the cast gives 0.
    EXPECT_EQ(call("get_capture", "overlay-1").bytes->at(kRawCaptureHeader), static_cast<uint8_t>(-1280));

    // A window spanning both monitors is on both lists, clipped and monitor-local.
    EXPECT_EQ(call("get_windows", "overlay-0").json,
              Json::parse(R"([{"x":0,"y":50,"w":200,"h":200},{"x":10,"y":20,"w":30,"h":40}])"));
    // Local x is -100 - (-1280) = 1180, and the width stops at the monitor's right edge: 1280 -
    // 1180 = 100. The other 200 columns are the part listed for overlay-0.
    EXPECT_EQ(call("get_windows", "overlay-1").json, Json::parse(R"([{"x":1180,"y":50,"w":100,"h":200}])"));
    EXPECT_EQ(call("get_preselect", "overlay-1").json, nullptr);

    for (auto [label, rect] : {std::pair{"overlay-0", Rect{0, 0, 1920, 1080}},
                               std::pair{"overlay-1", Rect{-1280, 0, 1280, 1024}}}) {
        const auto& w = host.windows.at(label);
        EXPECT_EQ(w.query, "view=overlay");
        EXPECT_TRUE(w.attributes.covers_monitor);
        EXPECT_FALSE(w.visible) << "shown only by overlay_ready";
        EXPECT_EQ(w.position, (Point{rect.x, rect.y}));
        EXPECT_EQ(w.size, (Size{rect.w, rect.h}));
    }
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].first, "capture:start");
}

// Overlays are matched by the number parsed from their label, not by the exact text, so
// "overlay-+1" counts as index 1. With two monitors, indexes 0 and 1 are kept or created and index
// 2 is destroyed.
TEST_F(CaptureFixture, PreparingReusesMovesAndDestroysOverlaysByIndex) {
    ASSERT_TRUE(host.create_window("overlay-+1", "view=overlay", overlay_window_attributes()));
    ASSERT_TRUE(host.create_window("overlay-2", "view=overlay", overlay_window_attributes()));
    ASSERT_TRUE(host.create_window("overlay-x", "view=overlay", overlay_window_attributes()));
    ASSERT_TRUE(capture.prepare_overlay_windows({{0, 0, 800, 600}, {800, 0, 640, 480}}));
    EXPECT_FALSE(host.has_window("overlay-2")) << "its monitor is gone";
    EXPECT_TRUE(host.has_window("overlay-x")) << "not an overlay label: left alone";
    EXPECT_EQ(host.windows.at("overlay-+1").position, (Point{800, 0}));
    EXPECT_FALSE(host.has_window("overlay-1")) << "the '+1' window already serves index 1";
    EXPECT_EQ(host.windows.at("overlay-0").size, (Size{800, 600}));
}

TEST_F(CaptureFixture, OpenFailuresLeaveNothingHalfDone) {
    struct Case {
        const char* name;
        std::function<void(CaptureWorld&)> arrange;
        std::string error;
    };
    // Each case breaks one step of opening. pop_back takes the primary out of the grabber's list
    // while the host still reports it, so the very first monitor finds no partner.
    const Case cases[] = {
        {"no monitors", [](CaptureWorld& f) { f.host.monitor_list.clear(); }, "모니터가 없습니다"},
        {"unmatched monitor", [](CaptureWorld& f) { f.grab.monitor_list.pop_back(); }, "모니터를 찾지 못했습니다"},
        {"grab error", [](CaptureWorld& f) { f.grab.fail_with = "XShmGetImage failed"; }, "XShmGetImage failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorld f;
        c.arrange(f);
        auto opened = f.capture.open_session();
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), c.error);
        // No capture:start may go out for a session that failed to open, and no picture may stay
        // behind for get_capture to serve.
        EXPECT_TRUE(f.host.events.empty());
        EXPECT_EQ(f.call("get_capture", "overlay-0").error, "캡처한 화면이 없습니다");
    }
}

// When both conditions hold, the scroll capture's message wins over the one about an open capture.
TEST_F(CaptureFixture, StartCaptureGuardsSayWhyNothingStarted) {
    struct Case {
        const char* name;
        bool capturing;
        bool scrolling;
        const char* error;
    };
    for (const Case& c : {
             Case{"a capture already open", true, false, "이미 캡처 중입니다"},
             Case{"a scroll capture running", false, true, "스크롤 캡처 중이라 캡처를 시작하지 않았습니다"},
             Case{"both", true, true, "스크롤 캡처 중이라 캡처를 시작하지 않았습니다"},
         }) {
        SCOPED_TRACE(c.name);
        // The flags are set by hand, without a real capture behind them. Each case sets both, so
        // nothing is left over from the case before.
        capture.state().capturing = c.capturing;
        // A non-null pointer in the slot is what marks a scroll capture as running.
        ASSERT_TRUE(session.scroll.with([&](auto& slot) {
            slot = c.scrolling ? std::make_shared<ScrollControl>() : nullptr;
        }));
        auto started = capture.start_capture();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.error);
        // Nothing happens: no grab, and capturing stays as it was.
        EXPECT_TRUE(grab.grabbed.empty());
        // A refused start must not clear the flag, since it may belong to a capture that is still
        // open.
        EXPECT_EQ(capture.capturing(), c.capturing);
    }
}

TEST_F(CaptureFixture, FailedStartClearsCapturingAgain) {
    // The sink is called on the job's thread while this test reads the lines, so both sides take
    // this lock.
    std::mutex lines_lock;
    std::vector<std::string> lines;
    set_diagnostic_sink([&](std::string_view line) {
        std::lock_guard<std::mutex> held(lines_lock);
        lines.emplace_back(line);
    });
    grab.fail_with = "no shm";
    // The start itself succeeds because the guards pass; the grab fails later, inside the job.
    ASSERT_TRUE(capture.start_capture());
    // The job ends the half-opened session: capturing is released and capture:end sent.
    for (int i = 0; i < 500 && capture.capturing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The wait above gives up after 500 rounds of 2 ms, about a second, so a flag that stays set
    // fails here instead of hanging the test.
    EXPECT_FALSE(capture.capturing());
    grab.fail_with.clear();
    ASSERT_TRUE(capture.start_capture());
    for (int i = 0; i < 500 && host.event_count() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(host.event_names(), (std::vector<std::string>{"capture:end", "capture:start"}))
        << "a new capture starts at once";
    // The line follows the clean-up on the job's thread.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> held(lines_lock);
            if (!lines.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The sink refers to local variables, so it has to be replaced before they go out of scope.
    set_diagnostic_sink({});
    // One line is expected, because only the first of the two starts failed.
    EXPECT_EQ(lines, std::vector<std::string>{"capture failed: no shm"});
}

TEST_F(CaptureFixture, ReadyShowsEveryOverlayButFocusesOnlyTheOneUnderThePointer) {
    ASSERT_TRUE(capture.open_session());
    input.cursor = Point{-5, 10};  // on the left monitor, overlay-1
    EXPECT_EQ(call("overlay_ready", "overlay-0").kind, Answer::Kind::json);
    EXPECT_EQ(call("overlay_ready", "overlay-1").kind, Answer::Kind::json);
    EXPECT_TRUE(host.windows.at("overlay-0").visible);
    EXPECT_TRUE(host.windows.at("overlay-1").visible);
    // Both overlays reported ready, yet the keyboard focus goes by the pointer's place and not by
    // which page was ready first or last.
    EXPECT_FALSE(host.windows.at("overlay-0").focused);
    EXPECT_TRUE(host.windows.at("overlay-1").focused);

    ASSERT_TRUE(capture.end_session());
    // Ending hides the overlay but keeps the window, so it can still be looked up here and used by
    // a later capture.
    EXPECT_FALSE(host.windows.at("overlay-0").visible);
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(host.events.back().first, "capture:end");
    EXPECT_EQ(call("get_capture", "overlay-0").error, "캡처한 화면이 없습니다");

    // A late ready after the end shows nothing.
    call("overlay_ready", "overlay-0");
    EXPECT_FALSE(host.windows.at("overlay-0").visible);
}

TEST_F(CaptureFixture, OverlaysMadeAtStartRestUntilWokenBeforeTheScreenIsRead) {
    capture.warm_up();
    ASSERT_EQ(host.windows.size(), 2u);
    for (auto& [label, w] : host.windows) EXPECT_TRUE(w.resting) << label;

    // Awake by the time the screen is read, before their pages hear of the capture.
    std::vector<bool> awake_at_grab;
    // The hook runs during the grab, so it records the windows' state at that moment; checking
    // after open_session would not show the order.
    grab.on_grab = [&] {
        for (auto& [label, w] : host.windows) awake_at_grab.push_back(!w.resting);
    };
    ASSERT_TRUE(capture.open_session());
    // Two monitors are grabbed and each grab records two windows, which makes four entries.
    EXPECT_EQ(awake_at_grab, std::vector<bool>(4, true));
}

TEST_F(CaptureFixture, MoveCursorClampsToTheMonitor) {
    ASSERT_TRUE(capture.open_session());
    struct Case {
        int32_t x, y;
        Point global;
    };
    // The left monitor covers x -1280 to -1 and y 0 to 1023. Local 10 becomes -1280 + 10 = -1270,
    // local 5000 stops at the last pixel (-1, 1023), and -7 stops at the first (-1280, 0).
    for (auto [x, y, global] : {Case{10, 20, {-1270, 20}}, Case{5000, 5000, {-1, 1023}}, Case{-7, -7, {-1280, 0}}}) {
        ASSERT_EQ(call("move_cursor", "overlay-1", {{"x", x}, {"y", y}}).kind, Answer::Kind::json);
        EXPECT_EQ(input.cursor.value(), global);
    }
    EXPECT_NE(call("move_cursor", "overlay-1", {{"x", 1}}).error, "");

    // Without a pointer facility the move is refused, not dropped.
    CommandRegistry bare;
    CaptureSession without_input(session, host, grab, windows, nullptr);
    without_input.register_commands(bare);
    // The session must be open first, or move_cursor would answer that there is no capture before
    // the missing pointer matters.
    ASSERT_TRUE(without_input.open_session());
    EXPECT_EQ(bare.run({"move_cursor", "overlay-1", Json{{"x", 1}, {"y", 1}}}).error, "포인터를 옮길 수 없습니다");
}

TEST_F(CaptureFixture, EndingSettlesAnEditedPin) {
    ASSERT_TRUE(host.create_window("pin-4", "view=pin&label=pin-4", {}));
    ASSERT_TRUE(host.create_window("pin-5", "view=pin&label=pin-5", {}));
    // Only pin-5 gets a record, so the count at the end shows that replacing a pin drops its
    // record along with its window.
    ASSERT_TRUE(session.pins.with([](auto& pins) { pins["pin-5"] = PinRecord{}; }));
    auto edit = [&](const char* pin) {
        // Counted before the edit starts, so the loop waits for this edit's own event. The second
        // edit finds capture:start and capture:end already there and waits for a third.
        const size_t starts = host.event_count() + 1;
        ASSERT_TRUE(capture.start_pin_edit(PinEditInput{RgbaImage{1, 1, Bytes(4, 255)}, Rect{5, 5, 1, 1}, pin}));
        // The pin has to be hidden by the time start_pin_edit returns, not only once the capture
        // is announced.
        EXPECT_FALSE(host.windows.at(pin).visible);
        for (int i = 0; i < 500 && host.event_count() < starts; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(host.event_names().back(), "capture:start");
    };

    // Not replaced: the hidden pin comes back.
    edit("pin-4");
    // Without an outcome argument the session counts as ended with no replacement.
    ASSERT_TRUE(capture.end_session());
    EXPECT_TRUE(host.windows.at("pin-4").visible);

    // Replaced by a new pin: the old one goes for good.
    edit("pin-5");
    ASSERT_TRUE(capture.end_session(CaptureOutcome::pinned));
    EXPECT_FALSE(host.has_window("pin-5"));
    EXPECT_EQ(session.pins.with([](auto& pins) { return pins.size(); }).value(), 0u);
    EXPECT_FALSE(capture.state().editing_pin.with([](auto& pin) { return pin.has_value(); }).value());
}

TEST_F(CaptureFixture, AnEditPaintsThePinIntoTheMonitorShowingMostOfItAndPreselectsIt) {
    struct Case {
        const char* name;
        Rect pin;
        Json preselect0, preselect1;
    };
    // The first pin has 50 columns on the left monitor and 100 on the primary, so the primary
    // takes it and the selection is clipped to x 0, width 100. The second becomes local at -100 +
    // 160 = 60. The third touches no monitor and is painted nowhere.
    const Case cases[] = {
        {"two thirds on the primary", {-50, 100, 150, 20}, Json::parse(R"({"x":0,"y":100,"w":100,"h":20})"),
         nullptr},
        {"inside the left monitor", {-100, 20, 30, 40}, nullptr, Json::parse(R"({"x":60,"y":20,"w":30,"h":40})")},
        {"off every monitor", {-3000, 100, 300, 50}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorld f;
        f.host.monitor_list = {{Rect{0, 0, 320, 200}, 1.0, "primary"}, {Rect{-160, 0, 160, 120}, 1.0, "left"}};
        f.grab.monitor_list = {{-160, 0, 160, 120, 1.0f}, {0, 0, 320, 200, 1.0f}};
        RgbaImage picture{c.pin.w, c.pin.h, Bytes(size_t{c.pin.w} * c.pin.h * 4, 0)};
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            picture.rgba[i] = 200;
            picture.rgba[i + 3] = 128;
        }
        ASSERT_TRUE(f.capture.open_session(PinEditInput{picture, c.pin, ""}));
        EXPECT_EQ(f.call("get_preselect", "overlay-0").json, c.preselect0);
        EXPECT_EQ(f.call("get_preselect", "overlay-1").json, c.preselect1);

        // The fake screen's pixels are (x, y, w) of the monitor, opaque; the pin half covers them.
        for (auto [label, selected] : {std::pair{"overlay-0", c.preselect0}, std::pair{"overlay-1", c.preselect1}}) {
            // Grabbing the same monitor again gives the picture without the pin, as a base for
            // comparison.
            Bytes fresh = *f.grab.grab(f.capture.monitor_of_overlay(label).value());
            Answer frozen = f.call("get_capture", label);
            ASSERT_EQ(frozen.kind, Answer::Kind::bytes);
            if (selected.is_null()) {
                // This also covers the left monitor in the first case: it shows a third of the
                // pin, but a pin is painted into one monitor only.
                EXPECT_EQ(*frozen.bytes, fresh) << label << " untouched";
                continue;
            }
            const size_t width = f.capture.monitor_of_overlay(label)->w;
            const size_t x = selected["x"].get<size_t>(), y = selected["y"].get<size_t>();
            // Rows are as wide as the monitor, not the pin, with four bytes per pixel. For the
            // left monitor's pin this is (20 × 160 + 60) × 4 = 13040 bytes past the header.
            const size_t at = kRawCaptureHeader + (y * width + x) * 4;
            // Source-over blending with alpha 128 of 255. On the primary the screen's red is 0,
            // giving about 100; on the left it is 96, the low byte of -160, giving about 148. The
            // tolerance of 1 allows for a different rounding.
            const uint8_t red = static_cast<uint8_t>(200.0f * (128 / 255.0f) + fresh[at] * (127 / 255.0f));
            EXPECT_NEAR(frozen.bytes->at(at), red, 1) << label;
            EXPECT_EQ(frozen.bytes->at(at + 3), 255) << label;
            EXPECT_NE(*frozen.bytes, fresh);
        }
    }
}

TEST_F(CaptureFixture, DamagedOverlayLockAnswersTheLockText) {
    // An exception inside with() still reaches the caller, but it marks the lock as poisoned, and
    // later users get an error instead of half-changed data.
    EXPECT_THROW((void)capture.state().overlays.with([](auto&) { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_EQ(call("get_windows", "overlay-0").error, "poisoned lock: another task failed inside");
    EXPECT_EQ(call("cancel_capture", "overlay-0").error, "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace veltrox
