/*
 * Tests painting a pinned picture into a frozen screen capture, and the command that opens a pin
 * for editing that way. The painting tests call composite_pin on captures with known pixels and
 * check blending, the chosen monitor and the preselected box. The editing tests run pin_edit
 * through a command registry in a world with one pin lying across two monitors. That command
 * answers before the capture has finished opening, so tests wait for the capture:start event or a
 * diagnostic line before they go on. They then check whether the old pin was replaced, shown again
 * or left alone.
 */
#include "core/pin_editing.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <variant>

#include "base/raw_capture.h"
#include "core/capture_session.h"
#include "core/output.h"
#include "core/pin_composite.h"
#include "core/pins.h"
#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "core/scroll_control.h"
#include "core/settings.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_folders.h"
#include "fakes/fake_window_host.h"
#include "fakes/temp_dir.h"

namespace veltrox {

namespace {

using Pixel = std::array<uint8_t, 4>;

// The header from make_raw_capture is kept; the fill starts behind it and goes in steps of one
// four-byte pixel.
Bytes raw_capture_of(uint32_t w, uint32_t h, Pixel fill) {
    Bytes bytes = make_raw_capture(w, h);
    for (size_t i = kRawCaptureHeader; i < bytes.size(); i += 4) std::copy(fill.begin(), fill.end(), &bytes[i]);
    return bytes;
}

// The width is the capture's row length and must be the one it was made with. Nothing is checked
// here, so x and y have to lie inside.
Pixel pixel_at(const Bytes& raw, uint32_t width, uint32_t x, uint32_t y) {
    const uint8_t* p = raw.data() + kRawCaptureHeader + (size_t{y} * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Every pixel tells where it sits in the picture.
RgbaImage positional_picture(uint32_t w, uint32_t h) {
    RgbaImage picture{w, h, Bytes(size_t{w} * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &picture.rgba[(size_t{y} * w + x) * 4];
            // Positions are cut to one byte, so in the 300 pixel wide pin column 256 reads 0
            // again. The painting tests stay within 30 by 40, where no position repeats.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 255;
        }
    return picture;
}

TEST(PinComposite, BlendsStraightAlphaOverTheFrozenScreenAndLeavesTheCoveredAreaOpaque) {
    // Expected colours by hand: over an opaque D, S·a + D·(1 − a) with a = 128/255, truncated;
    // over a transparent D the source colour stays; over D alpha 64 the general formula.
    struct Case {
        const char* name;
        Pixel source, destination, expected;
    };
    const Pixel opaque{10, 20, 30, 255}, clear{10, 20, 30, 0}, faint{10, 20, 30, 64};
    // Red at alpha 128 over an opaque screen: 200 * 0.502 + 10 * 0.498 = 105.4, stored as 105.
    // Over alpha 64 the screen's weight falls to 0.251 * 0.498 = 0.125 and the sum is divided by
    // the joint alpha 0.627: (100.4 + 1.25) / 0.627 = 162.1, stored as 162. The covered pixel ends
    // with alpha 255 even where picture and screen were both fully transparent.
    const Case cases[] = {
        {"alpha 0 over opaque", {200, 100, 50, 0}, opaque, {10, 20, 30, 255}},
        {"alpha 0 over transparent", {200, 100, 50, 0}, clear, {10, 20, 30, 255}},
        {"alpha 255 over opaque", {200, 100, 50, 255}, opaque, {200, 100, 50, 255}},
        {"alpha 255 over transparent", {200, 100, 50, 255}, clear, {200, 100, 50, 255}},
        {"alpha 128 over opaque", {200, 100, 50, 128}, opaque, {105, 60, 40, 255}},
        {"alpha 128 over transparent", {200, 100, 50, 128}, clear, {200, 100, 50, 255}},
        {"alpha 128 over alpha 64", {200, 100, 50, 128}, faint, {162, 84, 46, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> captures{raw_capture_of(4, 4, c.destination)};
        RgbaImage picture{2, 2, Bytes(16)};
        for (size_t i = 0; i < picture.rgba.size(); i += 4)
            std::copy(c.source.begin(), c.source.end(), &picture.rgba[i]);
        // The 2 by 2 pin sits at 1,1 on a 4 by 4 monitor, so rows and columns 1 and 2 are painted.
        // The one pixel ring around them must keep its old alpha too, including 0 and 64.
        ASSERT_TRUE(composite_pin({picture, {1, 1, 2, 2}, ""}, {{0, 0, 4, 4}}, captures));
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const bool covered = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                EXPECT_EQ(pixel_at(captures[0], 4, x, y), covered ? c.expected : c.destination) << x << "," << y;
            }
    }
}

// The pin's place goes in as desktop coordinates, while the preselection comes back relative to
// the chosen monitor and cut to its edges.
TEST(PinComposite, PaintsIntoTheMonitorShowingMostOfThePinAndPreselectsItsVisiblePart) {
    const std::vector<Rect> monitors{{0, 0, 100, 100}, {100, 0, 100, 100}};
    struct Case {
        const char* name;
        Rect pin;
        std::optional<PinPlacement> expected;
    };
    // A pin at x = 90 and 30 wide has 10 columns on the left monitor and 20 on the right. The
    // right one wins, the start 90 - 100 = -10 is cut to 0, and 20 columns remain. At 20 wide both
    // sides hold 10 columns, and the tie goes to the later monitor.
    const Case cases[] = {
        {"inside one monitor", {10, 20, 30, 40}, PinPlacement{0, {10, 20, 30, 40}}},
        {"larger part on the right", {90, 10, 30, 20}, PinPlacement{1, {0, 10, 20, 20}}},
        {"larger part on the left", {80, 10, 30, 20}, PinPlacement{0, {80, 10, 20, 20}}},
        {"equal parts: the later monitor", {90, 10, 20, 20}, PinPlacement{1, {0, 10, 10, 20}}},
        {"over the desktop's top-left edge", {-10, -5, 30, 20}, PinPlacement{0, {0, 0, 20, 15}}},
        {"off every monitor", {500, 500, 10, 10}, std::nullopt},
    };
    const Pixel screen{1, 2, 3, 255};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> captures{raw_capture_of(100, 100, screen), raw_capture_of(100, 100, screen)};
        const std::vector<Bytes> before = captures;
        auto placed = composite_pin({positional_picture(c.pin.w, c.pin.h), c.pin, ""}, monitors, captures);
        ASSERT_EQ(placed.has_value(), c.expected.has_value());
        if (!placed) {
            EXPECT_EQ(captures, before) << "nothing painted";
            continue;
        }
        EXPECT_EQ(placed->monitor, c.expected->monitor);
        EXPECT_EQ(placed->preselect, c.expected->preselect);
        EXPECT_EQ(captures[1 - placed->monitor], before[1 - placed->monitor]) << "the other monitor untouched";
        // The preselection's corners show the picture pixels that belong there.
        const Rect& r = placed->preselect;
        const Rect& m = monitors[placed->monitor];
        for (auto [x, y] : {std::pair{r.x, r.y}, std::pair{r.x + int32_t(r.w) - 1, r.y + int32_t(r.h) - 1}}) {
            // Goes from monitor to desktop to picture coordinates. With the monitor at 100 and the
            // pin at 90, column 0 of the preselection is picture column 0 + 100 - 90 = 10.
            Pixel expected{uint8_t(x + m.x - c.pin.x), uint8_t(y + m.y - c.pin.y), 7, 255};
            EXPECT_EQ(pixel_at(captures[placed->monitor], 100, x, y), expected);
        }
        // Just right of it the screen shows again.
        if (const uint32_t beyond = r.x + r.w; beyond < 100) {
            EXPECT_EQ(pixel_at(captures[placed->monitor], 100, beyond, r.y), screen);
        }
    }
}

// Refuses to hide one window, as a host whose window went away mid-way would.
class HideRefusingHost final : public WindowHost {
public:
    explicit HideRefusingHost(FakeWindowHost& inner) : inner_(inner) {}
    std::string refuse_hide_of;

    // Apart from the refusal in hide, calls are forwarded unchanged, so the fake records windows
    // and events as if it were used directly.
    void set_page_handlers(CommandSink c, PageEventSink e) override { inner_.set_page_handlers(c, e); }
    void set_pages_lost_handler(PagesLostSink h) override { inner_.set_pages_lost_handler(std::move(h)); }
    Status create_window(const std::string& l, const std::string& q, const WindowAttributes& a) override {
        return inner_.create_window(l, q, a);
    }
    bool has_window(const std::string& l) override { return inner_.has_window(l); }
    std::vector<std::string> list_windows() override { return inner_.list_windows(); }
    Status show(const std::string& l) override { return inner_.show(l); }
    Status hide(const std::string& l) override {
        // Returns before the fake is asked, so the window stays visible there.
        if (l == refuse_hide_of) return fail("hide refused");
        return inner_.hide(l);
    }
    Status set_resting(const std::string& l, bool r) override { return inner_.set_resting(l, r); }
    Status set_position(const std::string& l, Point at) override { return inner_.set_position(l, at); }
    Status set_size(const std::string& l, Size s) override { return inner_.set_size(l, s); }
    Result<Point> get_position(const std::string& l) override { return inner_.get_position(l); }
    Result<Size> get_size(const std::string& l) override { return inner_.get_size(l); }
    Result<double> scale_factor(const std::string& l) override { return inner_.scale_factor(l); }
    Status focus(const std::string& l) override { return inner_.focus(l); }
    Status set_ignore_mouse(const std::string& l, bool i) override { return inner_.set_ignore_mouse(l, i); }
    void close(const std::string& l) override { inner_.close(l); }
    void destroy(const std::string& l) override { inner_.destroy(l); }
    Result<std::vector<Monitor>> monitors() override { return inner_.monitors(); }
    void emit(const std::string& event, const Json& payload) override { inner_.emit(event, payload); }
    void post(std::function<void()> job) override { inner_.post(std::move(job)); }
    int run() override { return inner_.run(); }
    void quit(int exit_code) override { inner_.quit(exit_code); }

private:
    FakeWindowHost& inner_;
};

// Polls for work that finishes after a command has answered. 2500 rounds of 2 ms allow at least 5
// seconds, and a condition that holds returns at once. The last call catches a change made during
// the final sleep.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// A pin on screen over two monitors, with everything an edit and its endings touch.
struct EditWorld {
    EditWorld()
        : host(fake_host),
          capture(session, host, grab, windows, &input, nullptr, std::chrono::milliseconds(0)),
          editing(host, capture),
          settings(dir.path() / "config" / "settings.json", Settings{}),
          output(OutputDeps{settings, capture, host, clipboard, dialogs, &folders, {}}),
          pins(PinsDeps{session, host, capture, &clipboard, &input, {}}) {
        // Both lists describe the same two monitors but in opposite order, so an index into one
        // does not fit the other.
        fake_host.monitor_list = {{Rect{0, 0, 640, 360}, 1.0, "primary"}, {Rect{-320, 0, 320, 240}, 1.0, "left"}};
        grab.monitor_list = {{-320, 0, 320, 240, 1.0f}, {0, 0, 640, 360, 1.0f}};
        folders.pictures_folder = dir.path() / "Pictures";
        capture.register_commands(commands);
        editing.register_commands(commands);
        output.register_commands(commands);
        pins.register_commands(commands);
        EXPECT_TRUE(fake_host.create_window(kPin, "view=pin&label=pin-3", {}));
        // At x = -100 and 300 wide, the pin spans columns -100 to 199: 100 on the left monitor and
        // 200 on the primary one.
        EXPECT_TRUE(fake_host.set_position(kPin, {-100, 100}));
        EXPECT_TRUE(fake_host.show(kPin));
        // The record is entered by hand beside the window, under the same label. Its 300 by 50
        // repeats the size drawn by pin_png, so change both together.
        EXPECT_TRUE(session.pins.with([](auto& pins) { pins[kPin] = PinRecord{pin_png(), 300, 50}; }));
    }

    static constexpr const char* kPin = "pin-3";
    static Bytes pin_png() { return encode_png(positional_picture(300, 50)).value(); }

    Answer edit(const std::string& label = kPin) { return commands.run({"pin_edit", label, RawBody{pin_png(), {}}}); }
    Answer image_call(const std::string& name) {
        return commands.run({name, "overlay-0", RawBody{pin_png(), {{"x-region", "0,100"}}}});
    }
    bool pin_visible() { return fake_host.has_window(kPin) && fake_host.windows.at(kPin).visible; }
    std::optional<std::string> editing_pin() {
        // There are two layers here: value needs a lock that is not poisoned, while an empty
        // optional inside it means that no pin is being edited.
        return capture.state().editing_pin.with([](auto& pin) { return pin; }).value();
    }
    // Waits for a count of exactly 1 and then checks the name, so a different first event gives
    // false.
    bool opened() {
        return eventually([&] { return fake_host.event_count() == 1; }) &&
               fake_host.event_names() == std::vector<std::string>{"capture:start"};
    }

    TempDir dir;
    Session session;
    FakeWindowHost fake_host;
    // Capture, editing, output and pins are given this wrapper, while the tests read results from
    // fake_host.
    HideRefusingHost host;
    FakeScreenGrab grab;
    FakeWindowList windows;
    FakeInput input;
    CaptureSession capture;
    PinEditing editing;
    SettingsStore settings;
    FakeClipboard clipboard;
    FakeDialogs dialogs;
    FakeKnownFolders folders;
    Output output;
    Pins pins;
    CommandRegistry commands;
};

TEST(PinEdit, OpensACaptureWithThePinPaintedInAndPreselected) {
    EditWorld w;
    ASSERT_EQ(w.edit().kind, Answer::Kind::json);
    // Checked before waiting for the opening: the pin is already marked and the capture already
    // claimed when the command answers.
    EXPECT_EQ(w.editing_pin(), "pin-3");
    EXPECT_TRUE(w.capture.capturing());
    ASSERT_TRUE(w.opened());
    EXPECT_FALSE(w.pin_visible());

    // 200 of its 300 columns are on the primary monitor, overlay-0.
    EXPECT_EQ(w.commands.run({"get_preselect", "overlay-0", Json::object()}).json,
              Json::parse(R"({"x":0,"y":100,"w":200,"h":50})"));
    // The left monitor shows 100 columns of the pin but was not chosen for the painting, so its
    // overlay gets null.
    EXPECT_EQ(w.commands.run({"get_preselect", "overlay-1", Json::object()}).json, nullptr);
}

TEST(PinEdit, GuardsRefuseAndLeaveThePinAndTheGateAsTheyWere) {
    const Bytes not_png{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    const RawBody png{EditWorld::pin_png(), {}};
    struct Case {
        const char* name;
        std::function<void(EditWorld&)> arrange;
        std::string label;
        std::variant<Json, RawBody> input;
        std::string error;
        // True where arrange itself marked a capture as running, which a refused edit must not
        // end.
        bool capturing_after = false;
    };
    // The text expected for the broken PNG is taken from decode_png itself, so this case checks
    // that the decoder's error is passed on unchanged.
    const Case cases[] = {
        {"no body", [](EditWorld&) {}, EditWorld::kPin, Json::object(), "이미지 데이터가 없습니다"},
        {"not a PNG", [](EditWorld&) {}, EditWorld::kPin, RawBody{not_png, {}}, decode_png(not_png).error()},
        {"not a pin calling", [](EditWorld&) {}, "overlay-0", png, kForeignWindowText},
        {"calling window gone", [](EditWorld&) {}, "pin-9", png, "창을 찾을 수 없습니다: pin-9"},
        {"scroll capture running",
         [](EditWorld& w) {
             ASSERT_TRUE(w.session.scroll.with([](auto& slot) { slot = std::make_shared<ScrollControl>(); }));
         },
         EditWorld::kPin, png, "스크롤 캡처 중에는 편집할 수 없습니다"},
        {"capture open", [](EditWorld& w) { w.capture.state().capturing = true; }, EditWorld::kPin, png,
         "이미 캡처 중입니다", true},
        {"damaged edit lock",
         [](EditWorld& w) {
             // An exception thrown inside with still reaches the caller, but leaves the lock
             // poisoned, so the edit that follows is refused with the lock's error.
             EXPECT_THROW((void)w.capture.state().editing_pin.with([](auto&) { throw std::runtime_error("x"); }),
                          std::runtime_error);
         },
         EditWorld::kPin, png, "poisoned lock: another task failed inside"},
        {"hide refused", [](EditWorld& w) { w.host.refuse_hide_of = EditWorld::kPin; }, EditWorld::kPin, png,
         "hide refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditWorld w;
        c.arrange(w);
        EXPECT_EQ(w.commands.run({"pin_edit", c.label, c.input}).error, c.error);
        EXPECT_EQ(w.capture.capturing(), c.capturing_after);
        EXPECT_TRUE(w.pin_visible());
        // With a poisoned lock editing_pin has no value to return, so that case skips this check.
        if (!w.capture.state().editing_pin.poisoned()) {
            EXPECT_EQ(w.editing_pin(), std::nullopt);
        }
    }
}

TEST(PinEdit, EndingTheSessionReplacesThePinOnlyAfterANewPin) {
    struct Case {
        const char* name;
        std::function<void(EditWorld&)> end;
        bool replaced;
    };
    const Case cases[] = {
        {"pinned", [](EditWorld& w) { EXPECT_EQ(w.image_call("pin_image").kind, Answer::Kind::json); }, true},
        {"cancelled",
         [](EditWorld& w) {
             EXPECT_EQ(w.commands.run({"cancel_capture", "overlay-0", Json::object()}).kind, Answer::Kind::json);
         },
         false},
        {"copied", [](EditWorld& w) { EXPECT_EQ(w.image_call("copy_image").kind, Answer::Kind::json); }, false},
        {"quick saved", [](EditWorld& w) { EXPECT_EQ(w.image_call("quick_save_image").kind, Answer::Kind::json); },
         false},
        {"saved",
         [](EditWorld& w) {
             // Without a chosen path the dialog would count as cancelled and the session would
             // stay open.
             w.dialogs.save_answer = std::optional<std::filesystem::path>(w.dir.path() / "pin.png");
             EXPECT_EQ(w.image_call("save_image").json, true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditWorld w;
        ASSERT_EQ(w.edit().kind, Answer::Kind::json);
        // The ending has to act on a finished opening, and the answer to pin_edit comes earlier
        // than that.
        ASSERT_TRUE(w.opened());
        c.end(w);
        EXPECT_FALSE(w.capture.capturing());
        EXPECT_EQ(w.editing_pin(), std::nullopt);
        auto pins = w.session.pins.with([](auto& pins) { return pins.size(); });
        if (c.replaced) {
            // One record went and one came, so the count is 1 just as in the endings that keep the
            // pin. The missing window is what shows that the old pin is the one that went.
            EXPECT_FALSE(w.fake_host.has_window(EditWorld::kPin));
            EXPECT_EQ(pins.value(), 1u) << "only the new pin";
            EXPECT_EQ(w.commands.run({"restore", "", Json::object()}).kind, Answer::Kind::json);
            EXPECT_FALSE(w.fake_host.has_window("pin-1")) << "never offered for restoring";
        } else {
            EXPECT_TRUE(w.pin_visible());
            EXPECT_EQ(w.fake_host.windows.at(EditWorld::kPin).position, (Point{-100, 100})) << "at its old place";
            EXPECT_EQ(pins.value(), 1u);
        }
    }
}

TEST(PinEdit, AFailedOpenShowsThePinAgainAndSaysWhy) {
    EditWorld w;
    DiagnosticLines lines;
    w.grab.fail_with = "no shm";
    ASSERT_EQ(w.edit().kind, Answer::Kind::json);
    // The edit has already answered json, so the reason can come only as a line. The checks after
    // it do not poll, so the pin must be back and the capture released before the line is written.
    EXPECT_EQ(lines.wait_for(1), std::vector<std::string>{"edit failed: no shm"});
    EXPECT_TRUE(w.pin_visible());
    EXPECT_FALSE(w.capture.capturing());
    EXPECT_EQ(w.editing_pin(), std::nullopt);
}

TEST(PinEdit, APinThatWentAwayDuringTheEditIsLeftAlone) {
    EditWorld w;
    ASSERT_EQ(w.edit().kind, Answer::Kind::json);
    ASSERT_TRUE(w.opened());
    // Destroyed straight in the fake host, which leaves the pin's record behind in the session
    // without a window.
    w.fake_host.destroy(EditWorld::kPin);
    // Uses the outcome that otherwise replaces the edited pin, though no new pin was made. Ending
    // must still succeed and clear the edit mark when the window is gone.
    ASSERT_TRUE(w.capture.end_session(CaptureOutcome::pinned));
    EXPECT_EQ(w.session.pins.with([](auto& pins) { return pins.size(); }).value(), 1u) << "its record untouched";
    EXPECT_EQ(w.editing_pin(), std::nullopt);
}

}  // namespace
}  // namespace veltrox
