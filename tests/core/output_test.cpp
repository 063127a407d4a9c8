/*
 * Tests the commands that copy or save an image from an overlay, through a command registry and
 * against fakes for windows, screen, clipboard, dialogs and folders. An image call carries PNG
 * bytes, raw pixels with a size header, or an empty body that names a box of the frozen capture.
 * The shared world opens a capture session before the test body runs, because a successful image
 * command ends that session while a failed or cancelled one must leave it open. Tests that go on
 * after a success open it again. A fixed clock makes file names predictable.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "base/raw_capture.h"
#include "core/diagnostics.h"
#include "core/output.h"
#include "codec/png_encode.h"
#include "core/settings.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_folders.h"
#include "fakes/fake_window_host.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

// struct tm counts years from 1900 and months from 0, so month 11 is December and names come out
// as veltrox_20261214_090507. The clock stands still, so two saves in one test share the same
// second.
std::tm fixed_time() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
}

Bytes png_of(uint32_t w, uint32_t h, uint8_t alpha = 255) {
    RgbaImage image{w, h, Bytes(static_cast<size_t>(w) * h * 4, 0)};
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = 200;
        image.rgba[i + 3] = alpha;
    }
    return encode_png(image).value();
}

Call image_call(std::string name, Bytes png) {
    return Call{std::move(name), "overlay-0", RawBody{std::move(png), {{"x-region", "10,20"}}}};
}

Call pixels_call(std::string name, std::string size, Bytes rgba) {
    return Call{std::move(name), "overlay-0", RawBody{std::move(rgba), {{"x-region", "10,20"}, {"x-rgba-size", size}}}};
}

// The body is empty, since the pixels come from the overlay's own capture. An empty region leaves
// the x-region header out altogether, which is how the case of a box without a place is built.
Call frozen_call(std::string size, std::string region, std::string label = "overlay-0") {
    std::map<std::string, std::string> headers{{"x-frozen-size", std::move(size)}};
    if (!region.empty()) headers["x-region"] = std::move(region);
    return Call{"copy_image", std::move(label), RawBody{Bytes{}, std::move(headers)}};
}

// Everything an output command touches, with a capture open.
struct OutputWorld {
    // Later members are built from references to earlier ones, so the declaration order below
    // matters. The one monitor has to be listed before open_session, which sets up overlay-0 for
    // the calls that name it.
    OutputWorld()
        : capture(session, host, grab, windows, &input),
          settings(dir.path() / "config" / "settings.json", Settings{}),
          output(OutputDeps{settings, capture, host, clipboard, dialogs, &folders, fixed_time}) {
        folders.pictures_folder = dir.path() / "Pictures";
        grab.monitor_list = {{0, 0, 1920, 1080, 1.0f}};
        output.register_commands(commands);
        EXPECT_TRUE(capture.open_session());
        // Installed once the session is open, so lines from opening it do not reach the tests that
        // count lines. The lock allows for a line written on another thread.
        set_diagnostic_sink([this](std::string_view line) {
            std::lock_guard<std::mutex> held(lines_lock);
            lines.emplace_back(line);
        });
    }
    // The sink holds a pointer to this world, so it is cleared before the lines and their lock are
    // destroyed.
    ~OutputWorld() { set_diagnostic_sink({}); }

    Answer call(Call c) { return commands.run(c); }
    void set(const std::function<void(Settings&)>& change) { ASSERT_TRUE(settings.change(change)); }
    bool overlay_visible() { return host.windows.at("overlay-0").visible; }

    // Declared first and so destroyed last, after the settings store that was given a path inside
    // it.
    TempDir dir;
    Session session;
    FakeWindowHost host;
    FakeScreenGrab grab;
    FakeWindowList windows;
    FakeInput input;
    FakeClipboard clipboard;
    FakeDialogs dialogs;
    FakeKnownFolders folders;
    CaptureSession capture;
    SettingsStore settings;
    Output output;
    CommandRegistry commands;
    std::mutex lines_lock;
    std::vector<std::string> lines;
};

struct OutputTest : ::testing::Test, OutputWorld {};

TEST_F(OutputTest, CopyPutsPixelsOnTheClipboardAndEndsTheSession) {
    const Bytes png = png_of(3, 2);
    ASSERT_EQ(call(image_call("copy_image", png)).kind, Answer::Kind::json);
    EXPECT_EQ(clipboard.png, png) << "a PNG is offered as it came";
    ASSERT_TRUE(clipboard.image);
    EXPECT_EQ(clipboard.image->width, 3u);
    EXPECT_EQ(clipboard.image->rgba[0], 200);
    EXPECT_FALSE(capture.capturing());
    EXPECT_TRUE(lines.empty()) << "automatic saving is off by default";
}

TEST_F(OutputTest, CopiedRawPixelsArriveExactlyAndAreSavedAsPng) {
    set([&](Settings& s) {
        s.auto_save = true;
        s.quick_save_dir = dir.path() / "auto";
    });
    Bytes rgba(3 * 2 * 4);
    // The bytes run 0, 37, 74, 111 and wrap at 256, so i = 7 gives 259 - 256 = 3. All 24 differ
    // and alpha varies as well, so swapped channels or colours scaled by alpha would show in the
    // comparison.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37);
    ASSERT_EQ(call(pixels_call("copy_image", "3,2", rgba)).kind, Answer::Kind::json);
    ASSERT_TRUE(clipboard.image);
    EXPECT_EQ(clipboard.image->width, 3u);
    EXPECT_EQ(clipboard.image->rgba, rgba);
    EXPECT_FALSE(capture.capturing());
    const auto saved = dir.path() / "auto" / "veltrox_20261214_090507.png";
    ASSERT_TRUE(std::filesystem::exists(saved));
    // Raw pixels bring no PNG along, so one is encoded on the way, and the saved file must equal
    // the clipboard's byte for byte. It is read right after the call, so saving has to be finished
    // when the command answers.
    EXPECT_EQ(read_file(saved), std::string(clipboard.png->begin(), clipboard.png->end()));
}

// Builds a new world for each case, because a successful copy ends the session that the next case
// would need.
TEST(OutputFrozenCopy, CropsTheOverlaysOwnCaptureExactly) {
    struct Case {
        const char* name;
        uint32_t x, y, w, h;
    };
    // A narrower box is gathered row by row; a full-width one is read where it lies.
    for (const Case& c : {Case{"inside", 2, 1, 3, 2}, Case{"full rows", 0, 1, 6, 3}, Case{"one pixel", 5, 3, 1, 1}}) {
        SCOPED_TRACE(c.name);
        OutputWorld w;
        Bytes frozen = make_raw_capture(6, 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 6; ++x) {
                // Pixels follow the header in rows of 6, four bytes each: x = 4, y = 2 lies (2 * 6
                // + 4) * 4 = 64 bytes behind it and holds 4, 2, 15, 255.
                uint8_t* p = frozen.data() + kRawCaptureHeader + (y * 6 + x) * 4;
                p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x * y + 7),
                p[3] = 255;
            }
        // Replaces the payload taken at opening, so boxes are now judged against 6 by 4 pixels and
        // not the monitor's 1920 by 1080.
        ASSERT_TRUE(w.capture.state().overlays.with(
            [&](auto& overlays) { overlays["overlay-0"].payload = std::make_shared<const Bytes>(frozen); }));
        Answer answer = w.call(frozen_call(std::to_string(c.w) + "," + std::to_string(c.h),
                                           std::to_string(c.x) + "," + std::to_string(c.y)));
        ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
        ASSERT_TRUE(w.clipboard.image);
        EXPECT_EQ(w.clipboard.image->width, c.w);
        EXPECT_EQ(w.clipboard.image->height, c.h);
        Bytes expected;
        for (uint32_t y = c.y; y < c.y + c.h; ++y)
            for (uint32_t x = c.x; x < c.x + c.w; ++x)
                expected.insert(expected.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                                 static_cast<uint8_t>(x * y + 7), 255});
        EXPECT_EQ(w.clipboard.image->rgba, expected);
        EXPECT_FALSE(w.capture.capturing());
    }
}

TEST_F(OutputTest, ImageCommandsFailWithoutEndingTheSession) {
    struct Case {
        const char* name;
        Call call;
        std::function<void(OutputWorld&)> arrange;
        // Compared as a prefix, because some messages end in a colon with a detail after it. When
        // this is empty, any non-empty message will do.
        std::string error;
    };
    // Most sizes agree with their body, so that one rule fails alone. -1,-4 multiplies to 4 pixels
    // and fits its 16 bytes, so the sign itself must be refused; 70000,1 fits its 280000 bytes, so
    // the width must be. By contrast 3,2 needs 24 bytes and gets 23. The frozen box 1911 wide at x
    // = 10 ends at 1921, one past the screen's 1920.
    const Case cases[] = {
        {"json body", Call{"copy_image", "overlay-0", Json{{"png", "x"}}}, {}, "이미지 데이터가 없습니다"},
        {"json body quick", Call{"quick_save_image", "overlay-0", Json::object()}, {}, "이미지 데이터가 없습니다"},
        {"not a png", image_call("copy_image", Bytes{1, 2, 3}), {}, ""},
        {"pixels short of their size", pixels_call("copy_image", "3,2", Bytes(23)), {},
         "이미지 크기가 픽셀 데이터와 맞지 않습니다"},
        {"pixels past their size", pixels_call("copy_image", "1,1", Bytes(8)), {},
         "이미지 크기가 픽셀 데이터와 맞지 않습니다"},
        {"no height", pixels_call("copy_image", "3", Bytes(12)), {}, "이미지 크기를 읽을 수 없습니다"},
        {"zero width", pixels_call("copy_image", "0,2", Bytes{}), {}, "이미지 크기를 읽을 수 없습니다"},
        {"negative", pixels_call("copy_image", "-1,-4", Bytes(16)), {}, "이미지 크기를 읽을 수 없습니다"},
        {"too wide", pixels_call("copy_image", "70000,1", Bytes(280000)), {}, "이미지 크기를 읽을 수 없습니다"},
        {"not numbers", pixels_call("copy_image", "3,2px", Bytes(24)), {}, "이미지 크기를 읽을 수 없습니다"},
        {"frozen box past the capture", frozen_call("1911,1", "10,20"), {}, "선택 영역이 캡처한 화면 밖에 있습니다"},
        {"frozen box left of it", frozen_call("2,2", "-1,0"), {}, "선택 영역이 캡처한 화면 밖에 있습니다"},
        {"frozen box without size", frozen_call("0,2", "10,20"), {}, "이미지 크기를 읽을 수 없습니다"},
        {"frozen box without place", frozen_call("2,2", ""), {}, "영역 위치가 없습니다"},
        {"frozen box of no capture", frozen_call("2,2", "10,20", "overlay-3"), {}, "캡처한 화면이 없습니다"},
        {"clipboard refuses", image_call("copy_image", png_of(2, 2)),
         [](OutputWorld& w) { w.clipboard.fail_with = "selection owner lost"; }, "selection owner lost"},
        {"quick folder not creatable", image_call("quick_save_image", png_of(2, 2)),
         [](OutputWorld& w) {
             // A plain file stands where a parent folder is needed, so creating sub below it
             // fails.
             write_file(w.dir.path() / "blocker", "file");
             w.set([&](Settings& s) { s.quick_save_dir = w.dir.path() / "blocker" / "sub"; });
         },
         "저장 폴더를 만들지 못했습니다: "},
        {"no quick folder", image_call("quick_save_image", png_of(2, 2)),
         [](OutputWorld& w) { w.folders.pictures_folder = fail("no pictures"); }, "저장 폴더를 정할 수 없습니다"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate from the fixture's own world, so that a clipboard or folder broken by one case
        // does not carry over to the next.
        OutputWorld w;
        if (c.arrange) c.arrange(w);
        Answer answer = w.call(c.call);
        ASSERT_EQ(answer.kind, Answer::Kind::error);
        if (!c.error.empty()) {
            EXPECT_TRUE(answer.error.starts_with(c.error)) << answer.error;
        }
        EXPECT_FALSE(answer.error.empty());
        EXPECT_TRUE(w.capture.capturing()) << "the overlay stays for another try";
    }
}

TEST_F(OutputTest, QuickSavesInTheSameSecondGetNumberedNamesInACreatedFolder) {
    const auto folder = dir.path() / "missing" / "nested";
    set([&](Settings& s) { s.quick_save_dir = folder; });
    Bytes png = png_of(4, 4);
    Answer first = call(image_call("quick_save_image", png));
    ASSERT_EQ(first.kind, Answer::Kind::json) << first.error;
    EXPECT_EQ(first.json, (folder / "veltrox_20261214_090507.png").string());
    EXPECT_EQ(read_file(folder / "veltrox_20261214_090507.png"), std::string(png.begin(), png.end()))
        << "PNG bytes are written as received";

    // The first save ended the session. The clock has not moved, so the name is already taken and
    // the second file gets -2 instead of replacing the first.
    ASSERT_TRUE(capture.open_session());
    Answer second = call(image_call("quick_save_image", png));
    EXPECT_EQ(second.json, (folder / "veltrox_20261214_090507-2.png").string());
    EXPECT_FALSE(capture.capturing());
}

TEST_F(OutputTest, SaveDialogCancelledShowsTheOverlayAgainAndAnswersFalse) {
    ASSERT_TRUE(host.show("overlay-0"));
    Answer cancelled = call(image_call("save_image", png_of(2, 2)));
    // Cancelling is not an error: the answer is a plain false, where a completed save answers
    // true.
    EXPECT_EQ(cancelled.json, false);
    EXPECT_TRUE(overlay_visible());
    EXPECT_TRUE(host.windows.at("overlay-0").focused);
    EXPECT_TRUE(capture.capturing());
    ASSERT_EQ(dialogs.save_requests.size(), 1u);
    const auto& asked = dialogs.save_requests[0];
    EXPECT_EQ(asked.suggested_name, "veltrox_20261214_090507.png");
    EXPECT_EQ(asked.folder, dir.path() / "Pictures");
    EXPECT_EQ(asked.filter_name, "PNG");
    EXPECT_EQ(asked.filter_pattern, "*.png");
    // Nothing was remembered: the next dialog opens in the Pictures folder again.
    call(image_call("save_image", png_of(2, 2)));
    ASSERT_EQ(dialogs.save_requests.size(), 2u);
    EXPECT_EQ(dialogs.save_requests[1].folder, dir.path() / "Pictures");
}

TEST_F(OutputTest, SavingAsJpgByNameWritesAJpegAndRemembersTheFolder) {
    const auto chosen = dir.path() / "shots" / "shot.jpg";
    std::filesystem::create_directories(chosen.parent_path());
    // An optional with a path stands for a file the user chose; the empty one further down stands
    // for a cancelled dialog.
    dialogs.save_answer = std::optional<std::filesystem::path>(chosen);
    Answer saved = call(image_call("save_image", png_of(5, 5, 128)));
    ASSERT_EQ(saved.json, true) << saved.error;
    std::string bytes = read_file(chosen);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << "a JPEG although the settings say png";
    EXPECT_FALSE(capture.capturing());

    // The next dialog opens where the last file went.
    ASSERT_TRUE(capture.open_session());
    dialogs.save_answer = std::optional<std::filesystem::path>{};
    call(image_call("save_image", png_of(2, 2)));
    EXPECT_EQ(dialogs.save_requests.back().folder, chosen.parent_path());
}

TEST_F(OutputTest, SaveFailuresCarryTheirPrefixAndKeepTheOverlay) {
    // Unlike a quick save folder, the parent of a path chosen in the dialog is not created, so
    // writing there fails.
    dialogs.save_answer = std::optional<std::filesystem::path>(dir.path() / "no-such-folder" / "a.png");
    Answer failed = call(image_call("save_image", png_of(2, 2)));
    EXPECT_TRUE(failed.error.starts_with("저장하지 못했습니다: ")) << failed.error;
    EXPECT_TRUE(overlay_visible());

    // The .jpg name calls for a conversion, and the first four bytes of a PNG signature cannot be
    // decoded.
    dialogs.save_answer = std::optional<std::filesystem::path>(dir.path() / "a.jpg");
    Answer bad = call(image_call("save_image", Bytes{0x89, 'P', 'N', 'G'}));
    EXPECT_TRUE(bad.error.starts_with("이미지를 변환하지 못했습니다: ")) << bad.error;
    EXPECT_TRUE(capture.capturing());
}

TEST_F(OutputTest, SavesLeaveOnlyTheirFileBehind) {
    // The dialog's replace is confirmed by the user; a file beside it with our old temporary name is theirs.
    const auto chosen = dir.path() / "shots" / "shot.png";
    std::filesystem::create_directories(chosen.parent_path());
    write_file(chosen, "old");
    write_file(dir.path() / "shots" / "shot.png.tmp", "theirs");
    dialogs.save_answer = std::optional<std::filesystem::path>(chosen);
    Bytes png = png_of(2, 2);
    ASSERT_EQ(call(image_call("save_image", png)).json, true);
    EXPECT_EQ(read_file(chosen), std::string(png.begin(), png.end()));
    EXPECT_EQ(read_file(dir.path() / "shots" / "shot.png.tmp"), "theirs");
    // The two entries are shot.png and the user's .tmp file; a temporary file left by the save
    // would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(chosen.parent_path()), {}), 2);

    // A pattern giving a name the file system would refuse saves under the default pattern's name.
    ASSERT_TRUE(capture.open_session());
    const auto folder = dir.path() / "quick";
    set([&](Settings& s) {
        s.quick_save_dir = folder;
        // 300 characters exceed the 255 that common file systems allow for one name.
        s.file_name_pattern = std::string(300, 'n');
    });
    Answer saved = call(image_call("quick_save_image", png));
    EXPECT_EQ(saved.json, (folder / "veltrox_20261214_090507.png").string()) << saved.error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(OutputTest, AutoSaveFailureIsALineAndTheCopyStillSucceeds) {
    // A folder inside a plain file cannot be made, even by root.
    write_file(dir.path() / "blocker", "file");
    set([&](Settings& s) {
        s.auto_save = true;
        s.quick_save_dir = dir.path() / "blocker" / "inner";
    });
    ASSERT_EQ(call(image_call("copy_image", png_of(2, 2))).kind, Answer::Kind::json);
    EXPECT_TRUE(clipboard.image);
    // The copy has succeeded by itself, so the failed save is reported once through the sink and
    // not in the answer.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("자동 저장 실패: ")) << lines[0];
}

TEST_F(OutputTest, AutoSaveWritesTheReceivedImageAfterACopy) {
    set([&](Settings& s) {
        s.auto_save = true;
        s.quick_save_dir = dir.path() / "auto";
        // The format for automatic saves comes from the settings, so the PNG received is converted
        // and the extension follows.
        s.image_format = ImageFormat::jpg;
    });
    ASSERT_EQ(call(image_call("copy_image", png_of(2, 2))).kind, Answer::Kind::json);
    EXPECT_EQ(read_file(dir.path() / "auto" / "veltrox_20261214_090507.jpg").substr(0, 2), "\xFF\xD8");
    EXPECT_TRUE(lines.empty());
}

TEST_F(OutputTest, CopyTextPutsPlainText) {
    ASSERT_EQ(call(Call{"copy_text", "overlay-0", Json{{"text", "#FF8000"}}}).kind, Answer::Kind::json);
    EXPECT_EQ(clipboard.text, "#FF8000");
    // A number is refused, not turned into text.
    EXPECT_FALSE(call(Call{"copy_text", "overlay-0", Json{{"text", 5}}}).error.empty());
}

}  // namespace
}  // namespace veltrox
