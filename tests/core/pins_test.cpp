/*
 * Drives the pin commands and actions against fakes and checks which windows, records and saved
 * bytes come out. PinsWorld wires one session, a fake desktop and a command registry together.
 * Page commands enter the registry with the label of the calling window, the actions enter by
 * name, and results are read back from the fake host and the session's pin records. Labels count
 * up from pin-0 in each world, so an expected name depends on how many labels the earlier steps
 * took.
 */
#include <gtest/gtest.h>

#include "core/clipboard_image.h"
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "core/pin_actions.h"
#include "core/pins.h"
#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "core/sample_images.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_window_host.h"

namespace veltrox {
namespace {

Bytes png_of(uint32_t w, uint32_t h) {
    // The cast widens the product before it is computed, so a large size cannot wrap in 32 bits.
    // The buffer must hold exactly w * h * 4 bytes, because encode_png refuses any other length
    // and value() would then fail.
    return encode_png(RgbaImage{w, h, Bytes(static_cast<size_t>(w) * h * 4, 90)}).value();
}

// Pins over fakes: a primary monitor and one left of it and above the primary's top.
struct PinsWorld {
    // The members are built in the order they are declared, so session, the fakes and capture must
    // stay above pins, which is handed them here. The auto-save callback reaches auto_saved
    // through this and runs only later, when a pin is made from a capture.
    PinsWorld()
        : capture(session, host, grab, windows, &input, nullptr, std::chrono::milliseconds(0)),
          pins(PinsDeps{session, host, capture, &clipboard, &input,
                        [this](std::span<const uint8_t> png) { auto_saved.emplace_back(png.begin(), png.end()); }}) {
        // The host and the grab each keep their own monitor list and the two must agree. The order
        // matters as well: overlay-0 belongs to the first monitor and overlay-1 to the second,
        // whose origin is (-1280, -300).
        host.monitor_list = {{Rect{0, 0, 1920, 1080}, 1.0, "primary"}, {Rect{-1280, -300, 1280, 1024}, 1.0, "left"}};
        grab.monitor_list = {{0, 0, 1920, 1080, 1.0f}, {-1280, -300, 1280, 1024, 1.0f}};
        pins.register_commands(commands);
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // to its own checks.
    void open_capture() {
        ASSERT_TRUE(capture.open_session());
    }
    Answer pin_image(Bytes png, std::map<std::string, std::string> headers, const std::string& label = "overlay-0") {
        return commands.run({"pin_image", label, RawBody{std::move(png), std::move(headers)}});
    }
    // The label is the calling window's, and close_pin and delete_pin act on that window without
    // any further argument.
    Answer call(const std::string& name, const std::string& label, Json args = Json::object()) {
        return commands.run({name, label, std::move(args)});
    }
    // Actions share the registry with the page commands, but they are refused when the caller is a
    // pin window, as PagesCannotRunThePinActions checks.
    Answer action(std::string_view name) { return call(std::string(name), ""); }
    Rect rect_of(const std::string& label) {
        auto w = host.window(label);
        return w ? Rect{w->position.x, w->position.y, w->size.w, w->size.h} : Rect{};
    }
    std::vector<std::string> pin_windows() {
        std::vector<std::string> labels;
        for (const std::string& l : host.list_windows())
            if (l.starts_with("pin-")) labels.push_back(l);
        return labels;
    }
    // Copies the record out while the lock is held, so the caller never keeps a reference into the
    // shared map. The outer value() needs a healthy lock; after a callback has thrown inside
    // with(), this helper cannot be used.
    std::optional<PinRecord> record(const std::string& label) {
        return session.pins.with([&](auto& p) { return p.contains(label) ? std::optional(p.at(label)) : std::nullopt; })
            .value();
    }
    // The rectangle is independent of the picture: a 10x10 picture may be shown at 50x50. This
    // path skips the capture and the clipboard.
    void make_pin(uint32_t w, uint32_t h, Rect at) { ASSERT_TRUE(pins.create_pin(png_of(w, h), at)); }

    Session session;
    FakeWindowHost host;
    FakeScreenGrab grab;
    FakeWindowList windows;
    FakeInput input;
    FakeClipboard clipboard;
    CaptureSession capture;
    Pins pins;
    CommandRegistry commands;
    std::vector<Bytes> auto_saved;
};

struct PinsTest : ::testing::Test, PinsWorld {};

// The region header is relative to the caller's monitor, and the size comes from the picture. For
// overlay-1, "10,20" gives -1280 + 10 = -1270 and -300 + 20 = -280. A plus sign, a negative zero
// and leading zeros are accepted, so "-0,0010" gives (-1280, -290).
TEST_F(PinsTest, PinImageLandsExactlyOnTheSelectionOfItsMonitor) {
    struct Case {
        const char* overlay;
        const char* region;
        Rect expected;
    };
    for (const auto& c : {Case{"overlay-0", "+1,-2", {1, -2, 30, 20}}, Case{"overlay-1", "10,20", {-1270, -280, 30, 20}},
                          Case{"overlay-1", "-0,0010", {-1280, -290, 30, 20}}}) {
        SCOPED_TRACE(c.region);
        // A fresh world for each case starts the labels at pin-0 again and leaves auto_saved
        // empty, which the checks below rely on. The fixture's own world stays idle.
        PinsWorld w;
        w.open_capture();
        const Bytes png = png_of(30, 20);
        ASSERT_EQ(w.pin_image(png, {{"x-region", c.region}}, c.overlay).kind, Answer::Kind::json);
        auto pin = w.host.window("pin-0");
        ASSERT_TRUE(pin);
        EXPECT_EQ(w.rect_of("pin-0"), c.expected);
        EXPECT_EQ(pin->query, "view=pin&label=pin-0");
        EXPECT_TRUE(pin->visible);
        EXPECT_TRUE(pin->attributes.transparent && pin->attributes.drags_window && pin->attributes.frameless);
        EXPECT_FALSE(pin->ignore_mouse);
        EXPECT_FALSE(w.capture.capturing()) << "success ends the capture";
        // Exactly one save, with the bytes as they were sent and not encoded again.
        EXPECT_EQ(w.auto_saved, std::vector<Bytes>{png});
        Answer fetched = w.call("get_pin", "pin-0", {{"label", "pin-0"}});
        ASSERT_EQ(fetched.kind, Answer::Kind::bytes);
        EXPECT_EQ(*fetched.bytes, png);
    }
}

TEST_F(PinsTest, PinImageRefusalsKeepTheCaptureOpen) {
    struct Case {
        const char* name;
        Call call;
        std::string error;
    };
    // The picture is valid, so in the rows that use it only the region or the caller can cause the
    // refusal.
    const Bytes png = png_of(4, 3);
    auto with_region = [&](std::string value) { return RawBody{png, {{"x-region", std::move(value)}}}; };
    const std::string no_region = "영역 위치가 없습니다";
    // The position must be two plain decimal numbers with one comma, with no blanks and at most
    // one sign each, and both must fit a signed 32-bit integer: 2147483648 is one above the
    // largest and -2147483649 one below the smallest. The last row has a good region but a caller,
    // overlay-7, that matches neither monitor.
    const Case cases[] = {
        {"json body", {"pin_image", "overlay-0", Json::object()}, "이미지 데이터가 없습니다"},
        {"not a png", {"pin_image", "overlay-0", RawBody{{1, 2, 3}, {{"x-region", "1,2"}}}},
         decode_png(std::vector<uint8_t>{1, 2, 3}).error()},
        {"no header", {"pin_image", "overlay-0", RawBody{png, {}}}, no_region},
        {"no y", {"pin_image", "overlay-0", with_region("12,")}, no_region},
        {"no x", {"pin_image", "overlay-0", with_region(",3")}, no_region},
        {"leading space", {"pin_image", "overlay-0", with_region(" 1,2")}, no_region},
        {"space after comma", {"pin_image", "overlay-0", with_region("1, 2")}, no_region},
        {"past 32 bits", {"pin_image", "overlay-0", with_region("2147483648,0")}, no_region},
        {"below 32 bits", {"pin_image", "overlay-0", with_region("0,-2147483649")}, no_region},
        {"two signs", {"pin_image", "overlay-0", with_region("+-1,2")}, no_region},
        {"three parts", {"pin_image", "overlay-0", with_region("1,2,3")}, no_region},
        {"non-ASCII", {"pin_image", "overlay-0", with_region("1,2\xEF\xBC\x90")}, no_region},
        {"tab", {"pin_image", "overlay-0", with_region("1,\t2")}, no_region},
        {"no capture for the caller", {"pin_image", "overlay-7", with_region("1,2")}, "캡처한 화면이 없습니다"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PinsWorld w;
        w.open_capture();
        Answer answer = w.commands.run(c.call);
        ASSERT_EQ(answer.kind, Answer::Kind::error);
        EXPECT_EQ(answer.error, c.error);
        // A refusal must have no side effect: the capture stays open for another try, and neither
        // a window nor an auto-save appears.
        EXPECT_TRUE(w.capture.capturing());
        EXPECT_TRUE(w.pin_windows().empty());
        EXPECT_TRUE(w.auto_saved.empty());
    }
}

TEST_F(PinsTest, AWindowThatCannotBeMadeLetsTheUserTryAgain) {
    // A capture reopened from pin-5, which a made pin replaces.
    ASSERT_TRUE(host.create_window("pin-5", "view=pin&label=pin-5", {}));
    ASSERT_TRUE(capture.start_pin_edit(PinEditInput{RgbaImage{1, 1, Bytes(4, 255)}, Rect{0, 0, 1, 1}, "pin-5"}));
    // The edit capture starts in the background, so this polls for its first event for about a
    // second (500 waits of 2 ms) before the exact check below.
    for (int i = 0; i < 500 && host.event_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(host.event_names(), std::vector<std::string>{"capture:start"});
    // Only the label pin-0 is refused. The failed attempt uses it up, so the retry takes pin-1 and
    // succeeds without the refusal being lifted.
    host.refused["pin-0"] = "창을 만들지 못했습니다";
    EXPECT_EQ(pin_image(png_of(4, 3), {{"x-region", "0,0"}}).error, "창을 만들지 못했습니다");
    EXPECT_TRUE(capture.capturing());
    EXPECT_EQ(capture.state().editing_pin.with([](auto& pin) { return pin; }).value(), "pin-5")
        << "only a made pin replaces the edited one";
    EXPECT_TRUE(record("pin-0")) << "the record stays";

    ASSERT_EQ(pin_image(png_of(4, 3), {{"x-region", "0,0"}}).kind, Answer::Kind::json);
    // The list holds pin-1 alone, which also shows that the edited pin-5 was closed once its
    // replacement existed.
    EXPECT_EQ(pin_windows(), std::vector<std::string>{"pin-1"});
    EXPECT_FALSE(capture.capturing());
}

TEST_F(PinsTest, ClipboardPinFitsEightyPercentAroundThePointerInsideItsMonitor) {
    struct Case {
        const char* name;
        uint32_t w, h;
        Point cursor;
        Rect expected;
    };
    // A picture is scaled down to fit 80% of the monitor, 1536x864 on the primary. For 4000x3000
    // the height decides: 864 / 3000 = 0.288, which gives 1152x864. Centred on (960, 540) that
    // starts at (384, 108). Near the corner, 1900 - 576 = 1324 is pulled back to 1920 - 1152 =
    // 768, and 638 to 216. On the left monitor the same clamping stops at its negative origin,
    // (-1280, -300).
    const Case cases[] = {
        {"large, centred", 4000, 3000, {960, 540}, {384, 108, 1152, 864}},
        {"large, near a corner", 4000, 3000, {1900, 1070}, {768, 216, 1152, 864}},
        {"small, never enlarged", 300, 200, {500, 400}, {350, 300, 300, 200}},
        {"corner of a monitor at negative coordinates", 300, 200, {-1270, -290}, {-1280, -300, 300, 200}},
        {"pointer off every monitor: the first", 300, 200, {5000, 5000}, {1620, 880, 300, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PinsWorld w;
        w.clipboard.image = RgbaImage{c.w, c.h, Bytes(size_t{c.w} * c.h * 4, 7)};
        w.input.cursor = c.cursor;
        ASSERT_EQ(w.action(kPasteAction).kind, Answer::Kind::json);
        EXPECT_EQ(w.rect_of("pin-0"), c.expected);
        auto record = w.record("pin-0");
        ASSERT_TRUE(record);
        // Size and picture are kept apart: the large cases record a width of 1152 while the stored
        // PNG is still 4000 wide.
        EXPECT_EQ(record->width, c.expected.w) << "the record keeps the fitted size";
        auto picture = decode_png({record->png.data(), record->png.size()});
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, c.w) << "the picture keeps its full size";
    }
}

TEST_F(PinsTest, ClipboardPinWithoutAnImageRestoresInstead) {
    clipboard.offered = ClipboardImage{"image/bmp", {1}};
    // A 10x10 image needs 400 bytes, so 399 make the converted pixels invalid. An image that is
    // offered but unreadable is an error and does not fall back to restoring.
    clipboard.foreign_pixels = RgbaImage{10, 10, Bytes(399)};
    EXPECT_EQ(action(kPasteAction).error, "클립보드 이미지를 읽을 수 없습니다 (image/bmp): 이미지 형식이 올바르지 않습니다");
    clipboard.offered.reset();
    EXPECT_EQ(action(kPasteAction).kind, Answer::Kind::json) << "nothing to paste and nothing to restore";
    EXPECT_TRUE(pin_windows().empty());

    make_pin(40, 30, {100, 100, 40, 30});
    ASSERT_EQ(call("close_pin", "pin-0").kind, Answer::Kind::json);
    ASSERT_EQ(action(kPasteAction).kind, Answer::Kind::json);
    EXPECT_EQ(pin_windows(), std::vector<std::string>{"pin-1"});
    ASSERT_EQ(call("close_pin", "pin-1").kind, Answer::Kind::json);
    // A failed read counts as having no image, so the closed pin is restored. That differs from an
    // image that was offered and turned out to be unusable.
    clipboard.read_fails_with = "clipboard owner gone";
    ASSERT_EQ(action(kPasteAction).kind, Answer::Kind::json);
    EXPECT_EQ(pin_windows(), std::vector<std::string>{"pin-2"});
    EXPECT_EQ(rect_of("pin-2"), (Rect{100, 100, 40, 30}));

    clipboard.read_fails_with.clear();
    clipboard.image = RgbaImage{2, 2, Bytes(16)};
    // With an image to paste, the pointer position is needed to place it, and a failure to get it
    // is passed on unchanged.
    input.cursor = fail("no pointer");
    EXPECT_EQ(action(kPasteAction).error, "no pointer");
}

TEST_F(PinsTest, AnUnusableClipboardImagePinsNothingAndRestoresNothing) {
    struct Case {
        const char* name;
        ClipboardImage offered;
        std::string error;
    };
    const Bytes valid = png_of(40, 30);
    // In each row something was offered, so the paste must report why it cannot be used. The empty
    // row matters most: zero bytes under an image type are an error, not the same as no image.
    // Cutting 20 bytes removes the 12-byte IEND chunk and the 8 bytes before it.
    const Case cases[] = {
        {"header past the limits", {kPngMimeType, png_claiming(65535, 65535, 1)},
         "클립보드 이미지를 읽을 수 없습니다 (image/png): 이미지가 너무 큽니다: 65535×65535 픽셀"},
        {"truncated", {kPngMimeType, Bytes(valid.begin(), valid.end() - 20)},
         "클립보드 이미지를 읽을 수 없습니다 (image/png): PNG data ends early"},
        {"one byte", {kPngMimeType, {0x89}}, "클립보드 이미지를 읽을 수 없습니다 (image/png): PNG data ends early"},
        {"empty", {kPngMimeType, {}}, "클립보드 이미지가 비어 있습니다 (image/png)"},
        {"too many bytes", {kPngMimeType, {}, true}, "클립보드 이미지가 너무 큽니다: 256 MB를 넘습니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinsWorld w;
        w.make_pin(10, 10, {0, 0, 50, 50});
        ASSERT_EQ(w.call("close_pin", "pin-0").kind, Answer::Kind::json);
        w.clipboard.offered = c.offered;
        EXPECT_EQ(w.action(kPasteAction).error, c.error);
        // The reader is given the byte limit up front, so the clipboard side can stop at it.
        EXPECT_EQ(w.clipboard.read_max_bytes, kClipboardImageMaxBytes);
        EXPECT_TRUE(w.pin_windows().empty()) << "neither a pin nor the closed one";
        // The failed paste must not use up the closed pin, so an explicit restore still finds it.
        ASSERT_EQ(w.action(kRestoreAction).kind, Answer::Kind::json);
        EXPECT_EQ(w.pin_windows().size(), 1u) << "the closed pin is still there to restore";
    }
}

TEST_F(PinsTest, TwentyClosedPinsComeBackNewestFirstAtTheirCreationSize) {
    // Closes 21 pins, one more than are kept. Each is resized to 40x40 first, so its centre moves
    // to 220 + 10 * i on both axes while its creation size stays 100 + i by 50.
    for (int32_t i = 0; i < 21; ++i) {
        make_pin(10, 10, {200 + 10 * i, 200 + 10 * i, 100u + i, 50});
        const std::string label = "pin-" + std::to_string(i);
        ASSERT_TRUE(host.set_size(label, {40, 40}));
        ASSERT_EQ(call("close_pin", label).kind, Answer::Kind::json);
        EXPECT_FALSE(host.has_window(label));
    }
    for (int32_t k = 0; k < 20; ++k) {
        ASSERT_EQ(action(kRestoreAction).kind, Answer::Kind::json);
        // Restores run backwards from pin 20 to pin 1 and take new labels from pin-21 on. The
        // creation size is put around the centre at closing: for i = 20 the centre is 420 and the
        // width 120, so the pin lands at (360, 395). Odd widths are halved rounding down, so 119
        // gives 59.
        const int32_t i = 20 - k;
        const std::string label = "pin-" + std::to_string(21 + k);
        const uint32_t w = 100u + i;
        const int32_t centre = 220 + 10 * i;
        EXPECT_EQ(rect_of(label), (Rect{centre - static_cast<int32_t>(w / 2), centre - 25, w, 50}));
    }
    ASSERT_EQ(action(kRestoreAction).kind, Answer::Kind::json);
    EXPECT_EQ(pin_windows().size(), 20u) << "the first closed pin was dropped";
}

TEST_F(PinsTest, RestoreFitsAPinLargerThanItsMonitor) {
    make_pin(10, 10, {0, 0, 4000, 2000});
    // The move puts the centre at (-2600 + 2000, -800 + 1000) = (-600, 200), on the left monitor.
    // The scale is 1280 / 4000 = 0.32, giving 1280x640. The top is 200 - 320 = -120, and the left
    // edge, -1240, is clamped to -1280 because the pin is as wide as the monitor.
    ASSERT_TRUE(host.set_position("pin-0", {-2600, -800}));
    ASSERT_EQ(call("close_pin", "pin-0").kind, Answer::Kind::json);
    ASSERT_EQ(action(kRestoreAction).kind, Answer::Kind::json);
    EXPECT_EQ(rect_of("pin-1"), (Rect{-1280, -120, 1280, 640})) << "on the left monitor, its centre's";
}

TEST_F(PinsTest, DeletedPinsAndFailedClosesNeverComeBack) {
    make_pin(10, 10, {0, 0, 50, 50});
    ASSERT_EQ(call("delete_pin", "pin-0").kind, Answer::Kind::json);
    EXPECT_FALSE(host.has_window("pin-0"));
    EXPECT_FALSE(record("pin-0"));
    ASSERT_EQ(action(kRestoreAction).kind, Answer::Kind::json);
    EXPECT_TRUE(pin_windows().empty());

    // Made through the host directly, this window has no record. close_pin still closes it, while
    // get_pin has no picture to return.
    ASSERT_TRUE(host.create_window("pin-9", "", WindowAttributes{}));
    ASSERT_EQ(call("close_pin", "pin-9").kind, Answer::Kind::json) << "no record still closes";
    EXPECT_FALSE(host.has_window("pin-9"));
    EXPECT_EQ(call("close_pin", "overlay-0").error, "이 창에서는 명령을 쓸 수 없습니다");
    EXPECT_EQ(call("get_pin", "pin-9", {{"label", "pin-9"}}).error, "고정 이미지가 없습니다");

    make_pin(10, 10, {0, 0, 50, 50});
    // An exception thrown inside with() reaches the caller and also poisons the lock, so later
    // commands that need the records fail. The label is pin-1 because the restore with nothing to
    // restore took none.
    EXPECT_THROW((void)session.pins.with([](auto&) { throw std::runtime_error("mid-update"); }), std::runtime_error);
    EXPECT_EQ(call("close_pin", "pin-1").error, "poisoned lock: another task failed inside");
    EXPECT_EQ(call("delete_pin", "pin-1").error, "poisoned lock: another task failed inside");
    EXPECT_TRUE(host.has_window("pin-1")) << "the window stays";
}

TEST_F(PinsTest, HiddenPinsReappearForANewPinAndClickThroughIsInherited) {
    make_pin(10, 10, {0, 0, 50, 50});
    make_pin(10, 10, {60, 0, 50, 50});
    ASSERT_EQ(action(kToggleHideAction).kind, Answer::Kind::json);
    EXPECT_FALSE(host.window("pin-0")->visible);
    EXPECT_FALSE(host.window("pin-1")->visible);
    ASSERT_EQ(action(kToggleClickThroughAction).kind, Answer::Kind::json);
    EXPECT_TRUE(host.window("pin-0")->ignore_mouse);

    // Making a pin ends the hidden state for all pins, while click-through stays on and is applied
    // to the new window too. Hiding and click-through are therefore separate states.
    make_pin(10, 10, {120, 0, 50, 50});
    for (const std::string label : {"pin-0", "pin-1", "pin-2"}) {
        EXPECT_TRUE(host.window(label)->visible) << label;
        EXPECT_TRUE(host.window(label)->ignore_mouse) << label;
    }
    EXPECT_FALSE(pins.pins_hidden());
    ASSERT_EQ(action(kToggleClickThroughAction).kind, Answer::Kind::json);
    for (const std::string label : {"pin-0", "pin-1", "pin-2"}) EXPECT_FALSE(host.window(label)->ignore_mouse);
    EXPECT_FALSE(pins.click_through());
}

TEST_F(PinsTest, PagesCannotRunThePinActions) {
    clipboard.image = RgbaImage{2, 2, Bytes(16)};
    for (std::string_view name :
         {kPasteAction, kRestoreAction, kToggleHideAction, kToggleClickThroughAction}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(std::string(name), "pin-0").error, "이 창에서는 명령을 쓸 수 없습니다");
    }
    EXPECT_TRUE(pin_windows().empty());
    EXPECT_FALSE(pins.pins_hidden());
    EXPECT_FALSE(pins.click_through());
}

TEST(PinLabels, UniqueAcrossThreads) {
    PinsWorld w;
    std::vector<std::future<std::vector<std::string>>> workers;
    for (int t = 0; t < 4; ++t)
        workers.push_back(std::async(std::launch::async, [&] {
            std::vector<std::string> mine;
            for (int i = 0; i < 250; ++i) mine.push_back(w.pins.next_pin_label());
            return mine;
        }));
    // Duplicates collapse in the set, so 4 * 250 = 1000 distinct entries prove that no label was
    // handed out twice. With pin-0 and pin-999 present, the numbering starts at zero and reaches
    // the expected end.
    std::set<std::string> all;
    for (auto& w : workers)
        for (auto& label : w.get()) all.insert(label);
    EXPECT_EQ(all.size(), 1000u);
    EXPECT_TRUE(all.contains("pin-0"));
    EXPECT_TRUE(all.contains("pin-999"));
}

}  // namespace
}  // namespace veltrox
