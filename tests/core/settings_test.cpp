/*
 * Checks the settings record all the way from JSON text to user commands: parsing, size limits,
 * exact output, file replacement, and the commands that show and change it. The plain tests call
 * the parse, serialise, load and write functions directly, while the SettingsCommands fixture runs
 * commands against a store in a temporary folder with fakes around it. Both use kLimits, so
 * loading and changing are held to the same bounds. A faulty file falls back to defaults, whereas
 * a change over a limit is refused and not stored. A failed write is different again: it reports
 * an error, but the change stays in memory.
 */
#include <gtest/gtest.h>

#include "core/command_args.h"
#include "core/command_registry.h"
#include "core/settings_commands.h"
#include "core/utf8_text.h"
#include "fakes/absolute_paths.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_folders.h"
#include "fakes/temp_dir.h"
#include "support/file_error_texts.h"

namespace veltrox {
namespace {

// Starts from a default record, so an expected value names just the fields that differ from the
// defaults.
Settings with(std::function<void(Settings&)> change) {
    Settings s;
    change(s);
    return s;
}

// Parsing reports no error to its caller; a fault shows as a record equal to the defaults. Several
// faulty texts also set auto_save to true, which differs from the default, so a parser that kept
// the good keys and skipped the bad one would fail here.
TEST(SettingsLoad, MissingKeysDefaultAndAnyFaultDiscardsTheWholeFile) {
    struct Case {
        const char* name;
        std::string text;
        Settings expected;
    };
    const Settings defaults;
    const Case cases[] = {
        {"empty object", "{}", defaults},
        {"blank around", " \n{}\n\t", defaults},
        {"partial", R"({"jpg_quality": 50})", with([](Settings& s) { s.jpg_quality = 50; })},
        {"quality 0 loads", R"({"jpg_quality": 0})", with([](Settings& s) { s.jpg_quality = 0; })},
        {"quality 255", R"({"jpg_quality": 255})", with([](Settings& s) { s.jpg_quality = 255; })},
        {"unknown key skipped", R"({"theme": "dark", "auto_save": true})", with([](Settings& s) { s.auto_save = true; })},
        {"every key",
         R"({"hotkeys": {"paste": "F4", "capture": "Ctrl+Shift+A", "other": "F9"}, "quick_save_dir": )" +
             Json(absolute_text("data/캡처")).dump() + R"(,
             "image_format": "jpg", "jpg_quality": 70, "file_name_pattern": " a %H ", "auto_save": true,
             "ocr_lang": "eng"})",
         with([](Settings& s) {
             // An action name such as "other" is kept as it stands, and so are the blanks around
             // the pattern below: loading neither filters nor trims them.
             s.hotkeys = {{"capture", "Ctrl+Shift+A"}, {"other", "F9"}, {"paste", "F4"}};
             s.quick_save_dir = absolute_path("data/캡처");
             s.image_format = ImageFormat::jpg;
             s.jpg_quality = 70;
             s.file_name_pattern = " a %H ";
             s.auto_save = true;
             s.ocr_lang = "eng";
         })},
        {"null folder", R"({"quick_save_dir": null})", defaults},
        {"empty", "", defaults},
        {"not an object", "[1, 2]", defaults},
        {"syntax error", R"({"auto_save": true,})", defaults},
        {"duplicate key", R"({"auto_save": true, "auto_save": true})", defaults},
        {"duplicate nested key", R"({"hotkeys": {"paste": "F4", "paste": "F5"}, "auto_save": true})", defaults},
        {"trailing garbage", R"({"auto_save": true} x)", defaults},
        {"second object", R"({"auto_save": true}{})", defaults},
        {"NUL then garbage", std::string("{\"auto_save\": true}\0 x", 22), defaults},
        {"NUL at the end", std::string("{\"auto_save\": true}\0", 20), defaults},
        {"quality out of range", R"({"auto_save": true, "jpg_quality": 300})", defaults},
        {"negative quality", R"({"jpg_quality": -1})", defaults},
        {"fractional quality", R"({"jpg_quality": 90.0})", defaults},
        {"quality as text", R"({"jpg_quality": "90"})", defaults},
        {"unknown format", R"({"auto_save": true, "image_format": "gif"})", defaults},
        {"format in capitals", R"({"image_format": "PNG"})", defaults},
        {"bool as number", R"({"auto_save": 1})", defaults},
        {"folder as number", R"({"quick_save_dir": 5})", defaults},
        {"hotkey not text", R"({"hotkeys": {"paste": 3}})", defaults},
        {"hotkeys as list", R"({"hotkeys": ["F1"]})", defaults},
        {"pattern null", R"({"file_name_pattern": null})", defaults},
        {"comment", "{} // note", defaults},
        {"not UTF-8", "{\"ocr_lang\": \"\xff\"}", defaults},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_settings(c.text), c.expected) << c.name;
}

// Each stated limit, with a record that holds `n` bytes (or entries) of it.
struct SettingsLimit {
    const char* name;
    size_t limit;
    // Must produce exactly `n` bytes or entries, because the tests call it with the limit and with
    // the limit plus one and expect opposite results.
    std::function<void(Settings&, size_t n)> fill;
    // The text a refused store change gives. Loading discards the file instead, so the load test
    // does not look at it.
    std::string error;
};

const SettingsLimit kLimits[] = {
    {"file_name_pattern", kMaxFileNamePatternBytes,
     [](Settings& s, size_t n) { s.file_name_pattern = std::string(n, 'p'); }, pattern_too_long_text()},
    {"quick_save_dir", kMaxFolderPathBytes,
     [](Settings& s, size_t n) {
         // The root counts towards the length. On POSIX it is "/", one byte, so for n = 4095 the
         // name gets 4094 letters. `n` must not be smaller than the root, or the subtraction
         // wraps.
         const std::string root = absolute_text("");
         s.quick_save_dir = path_from_utf8(root + std::string(n - root.size(), 'd'));
     },
     "저장 폴더 경로가 너무 깁니다(최대 4095바이트)"},
    {"ocr_lang", kMaxOcrLangBytes, [](Settings& s, size_t n) { s.ocr_lang = std::string(n, 'k'); },
     "OCR 언어 설정이 너무 깁니다(최대 256바이트)"},
    {"accelerator", kMaxAcceleratorBytes, [](Settings& s, size_t n) { s.hotkeys["capture"] = std::string(n, 'A'); },
     "단축키가 너무 깁니다(최대 128바이트)"},
    {"hotkey action", kMaxHotkeyIdBytes, [](Settings& s, size_t n) { s.hotkeys[std::string(n, 'i')] = "F9"; },
     "단축키 동작 이름이 너무 깁니다(최대 64바이트)"},
    {"hotkey entries", kMaxHotkeyEntries,
     [](Settings& s, size_t n) {
         // Numbered names keep the keys distinct; a repeated name would overwrite its entry and
         // the count would stay below `n`.
         for (size_t i = 0; i < n; ++i) s.hotkeys["action" + std::to_string(i)] = "F9";
     },
     "단축키 항목이 너무 많습니다(최대 32개)"},
};

// Fills one field of a default record, so no other limit can be the cause of a result.
Settings filled(const SettingsLimit& limit, size_t n) {
    Settings s;
    limit.fill(s, n);
    return s;
}

TEST(SettingsLoad, EachStringLoadsAtItsLimitAndOverItDiscardsTheWholeFile) {
    for (const SettingsLimit& limit : kLimits) {
        SCOPED_TRACE(limit.name);
        Settings at = filled(limit, limit.limit);
        // This flag is the witness for the rest of the file: it must survive at the limit and be
        // lost one byte or entry above it.
        at.auto_save = true;
        Settings over = filled(limit, limit.limit + 1);
        over.auto_save = true;
        EXPECT_EQ(parse_settings(serialize_settings(at).value()), at);
        // Serialising does not enforce the limits, which is why value() can be taken here; it is
        // the parser that turns the record down.
        EXPECT_EQ(parse_settings(serialize_settings(over).value()), Settings{});
    }
}

// A relative folder is milder than the faults above: just this key falls back to none, the other
// keys load, and one diagnostic line names the folder.
TEST(SettingsLoad, AQuickSaveFolderThatIsNotAbsoluteIsDroppedWithOneLine) {
    struct Case {
        std::string folder;
        bool kept;
    };
    const Case cases[] = {
        {absolute_text("data/캡처"), true}, {"~/shots", false}, {"shots", false}, {"./shots", false}, {"", false},
        // Rooted but without a drive, or a drive without the root: relative on Windows, and everywhere else.
        {"\\shots", false}, {"C:shots", false},
    };
    for (const Case& c : cases) {
        // A fresh collector for each case, so the snapshot below holds the lines of this parse
        // alone.
        DiagnosticLines diagnostics;
        const Settings loaded = parse_settings(Json{{"quick_save_dir", c.folder}, {"auto_save", true}}.dump());
        EXPECT_TRUE(loaded.auto_save) << c.folder << ": the rest of the file loads";
        EXPECT_EQ(loaded.quick_save_dir, c.kept ? std::optional(path_from_utf8(c.folder)) : std::nullopt)
            << c.folder;
        // The line ends with the folder as the file spelled it, not a resolved or normalised form,
        // so for "~/shots" it ends in "~/shots".
        const std::vector<std::string> line{"저장 폴더가 절대 경로가 아니어서 기본 폴더를 씁니다: " + c.folder};
        EXPECT_EQ(diagnostics.snapshot(), c.kept ? std::vector<std::string>{} : line);
    }
}

TEST(SettingsLoad, MissingFileGivesDefaultsAndCreatesNothing) {
    TempDir dir;
    EXPECT_EQ(load_settings(dir.path() / "app" / "settings.json"), Settings{});
    // The parent folder must not appear either: loading is a pure read, and folders are made when
    // something is written.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "app"));
    std::filesystem::create_directory(dir.path() / "folder.json");
    EXPECT_EQ(load_settings(dir.path() / "folder.json"), Settings{}) << "a folder cannot be read";
}

// Compares whole texts, so a change in key order, indentation, escaping or a default value shows
// up here. There is no line break after the last brace.
TEST(SettingsSerialise, ByteExactLayout) {
    Settings s;
    s.hotkeys["capture"] = "Ctrl+Shift+A";
    EXPECT_EQ(serialize_settings(s).value(),
              "{\n"
              "  \"hotkeys\": {\n"
              "    \"capture\": \"Ctrl+Shift+A\"\n"
              "  },\n"
              "  \"quick_save_dir\": null,\n"
              "  \"image_format\": \"png\",\n"
              "  \"jpg_quality\": 90,\n"
              "  \"file_name_pattern\": \"veltrox_%Y%m%d_%H%M%S\",\n"
              "  \"auto_save\": false,\n"
              "  \"ocr_lang\": \"kor+eng\"\n"
              "}");

    Settings other;
    // Hotkeys come out sorted by byte value whatever order they were given in, so the capital "Z"
    // precedes "capture" and "toggle_hide".
    other.hotkeys = {{"toggle_hide", "F7"}, {"capture", "F2"}, {"Z", "F8"}};
    other.quick_save_dir = path_from_utf8("/home/사용자/\"따옴표\"\\역");
    other.image_format = ImageFormat::jpg;
    other.jpg_quality = 0;
    other.file_name_pattern = "a\tb\x01";
    EXPECT_EQ(serialize_settings(other).value(),
              "{\n"
              "  \"hotkeys\": {\n"
              "    \"Z\": \"F8\",\n"
              "    \"capture\": \"F2\",\n"
              "    \"toggle_hide\": \"F7\"\n"
              "  },\n"
              "  \"quick_save_dir\": \"/home/사용자/\\\"따옴표\\\"\\\\역\",\n"
              "  \"image_format\": \"jpg\",\n"
              "  \"jpg_quality\": 0,\n"
              "  \"file_name_pattern\": \"a\\tb\\u0001\",\n"
              "  \"auto_save\": false,\n"
              "  \"ocr_lang\": \"kor+eng\"\n"
              "}");
    // An empty map stays on one line. The 18 characters are the brace, the line break, two blanks,
    // the nine of the quoted key, then the colon, a blank, the two braces and the comma.
    EXPECT_EQ(serialize_settings(Settings{}).value().substr(0, 18), "{\n  \"hotkeys\": {},");
    // The round trip needs a path that is absolute on the running system. "/home/..." has no drive
    // on Windows, so the parser would drop it and the records would differ.
    other.quick_save_dir = absolute_path("home/사용자/\"따옴표\"\\역");
    EXPECT_EQ(parse_settings(serialize_settings(other).value()), other);

    // A name that is no Unicode text: bytes that are not UTF-8, or a lone surrogate where names are UTF-16.
    using Unit = std::filesystem::path::value_type;
    Settings bad_path;
    // Where path units are one byte, 0xff can never occur in UTF-8; where they are wider, 0xD800
    // is half of a surrogate pair. In both cases serialising must fail rather than write a changed
    // name.
    bad_path.quick_save_dir = std::basic_string<Unit>{Unit('/'), Unit(sizeof(Unit) == 1 ? 0xff : 0xD800)};
    auto bad = serialize_settings(bad_path);
    ASSERT_FALSE(bad);
    // The two systems fail at different steps, so the test looks for one word of the message and
    // not the whole text.
    EXPECT_NE(bad.error().find(sizeof(Unit) == 1 ? "UTF-8" : "convert"), std::string::npos) << bad.error();
}

TEST(SettingsWrite, CreatesTheFolderReplacesTheFileAndLeavesNoTemporary) {
    TempDir dir;
    const auto file = dir.path() / "a" / "b" / "settings.json";
    Settings s;
    s.auto_save = true;
    // Neither "a" nor "b" exists yet, so the write has to create both levels before it can place
    // the file.
    ASSERT_TRUE(write_settings(s, file));
    EXPECT_EQ(read_file(file), serialize_settings(s).value());
    EXPECT_EQ(load_settings(file), s);

    // A key the record does not know survives loading but not the next write.
    write_file(file, R"({"theme": "dark", "jpg_quality": 40})");
    Settings loaded = load_settings(file);
    EXPECT_EQ(loaded.jpg_quality, 40);
    ASSERT_TRUE(write_settings(loaded, file));
    EXPECT_EQ(read_file(file).find("theme"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a" / "b" / "settings.json.tmp"));
    // Counts the folder's entries, which also catches a leftover temporary file under some other
    // name than the one checked above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(SettingsWrite, FailuresGiveTheSystemsTextAndKeepTheOldFile) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    // Differs from what Settings{} would write, so a replaced or truncated file cannot pass for
    // the old one.
    write_file(file, "{\"jpg_quality\": 10}");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::string failed = "설정 파일을 저장하지 못했습니다(";
    const Case cases[] = {
        {"temporary file is a folder", [&] { std::filesystem::create_directory(dir.path() / "settings.json.tmp"); },
         failed + path_display_text(file) + "): " + file_error_texts().folder_in_the_way},
    };
    for (const Case& c : cases) {
        c.arrange();
        auto written = write_settings(Settings{}, file);
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error(), c.error) << c.name;
        EXPECT_EQ(read_file(file), "{\"jpg_quality\": 10}") << c.name;
    }

    TempDir other;
    // A regular file stands where a parent folder is needed, so the folders "file/app" cannot be
    // created.
    write_file(other.path() / "file", "x");
    auto under_file = write_settings(Settings{}, other.path() / "file" / "app" / "settings.json");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error(),
              failed + path_display_text(other.path() / "file" / "app" / "settings.json") + "): Not a directory");

    // Here the target itself is a folder with something in it, so no file can be renamed onto it.
    // The failure must also clean up the temporary file, as the last check shows.
    std::filesystem::create_directories(other.path() / "busy" / "settings.json" / "inside");
    auto rename = write_settings(Settings{}, other.path() / "busy" / "settings.json");
    ASSERT_FALSE(rename);
    EXPECT_EQ(rename.error(), failed + path_display_text(other.path() / "busy" / "settings.json") + "): " +
                                  file_error_texts().folder_in_the_way);
    EXPECT_FALSE(std::filesystem::exists(other.path() / "busy" / "settings.json.tmp")) << "a failed write removes it";
}

// Members are destroyed in reverse order of declaration: the registry first, then the store, then
// the fakes and the temporary folder. Keep `commands` and `store` below the fakes, since the
// commands are registered with pointers to them.
class SettingsCommands : public ::testing::Test {
protected:
    SettingsCommands() {
        // Both folders must be set before the store is loaded, because the store's file lies below
        // the config folder.
        folders.config_folder = dir.path() / "config";
        folders.pictures_folder = dir.path() / "Pictures";
        auto loaded = load_settings_store(folders);
        store = std::move(*loaded);
        SettingsCommandDeps deps;
        deps.view.folders = &folders;
        deps.view.autostart = &autostart;
        // Reads the member at the time of the call, so a test can set `paused` long after the
        // commands were registered.
        deps.view.paused = [this] { return paused; };
        deps.view.now = [] {
            std::tm t{};
            // Years count from 1900 and months from 0, so this is 31 January 2024, 12:30:00. The
            // fixed time is what makes the example file names predictable.
            t.tm_year = 124, t.tm_mon = 0, t.tm_mday = 31, t.tm_hour = 12, t.tm_min = 30;
            return t;
        };
        deps.dialogs = &dialogs;
        register_settings_commands(commands, *store, deps);
    }

    // Gives the raw answer, for tests that expect a command to fail.
    Answer run(const std::string& name, Json args = Json::object()) {
        return commands.run(Call{name, "main", std::move(args)});
    }
    // For commands that should succeed. An error answer fails the test with its text, yet the
    // function still returns, since a fatal gtest assertion cannot be used in a function with a
    // return value.
    Json view(const std::string& name, Json args = Json::object()) {
        Answer answer = run(name, std::move(args));
        EXPECT_EQ(answer.kind, Answer::Kind::json) << name << ": " << answer.error;
        return answer.json;
    }
    // Spelled out by hand instead of asking the code under test, so a store that wrote elsewhere
    // would be noticed.
    std::filesystem::path file() const { return dir.path() / "config" / "dev.qorin.veltrox" / "settings.json"; }

    TempDir dir;
    FakeKnownFolders folders;
    FakeDialogs dialogs;
    FakeAutostart autostart;
    bool paused = false;
    std::unique_ptr<SettingsStore> store;
    CommandRegistry commands;
};

TEST_F(SettingsCommands, ViewOfDefaultsHasEveryKey) {
    Json v = view("get_settings");
    // The stored record has no hotkeys at this point, yet the view lists four actions: built-in
    // keys fill the gaps and are marked is_default. The example name is the default pattern at the
    // fixture's time, 20240131_123000.
    Json expected = {
        {"hotkeys", Json::array({
                        {{"id", "capture"}, {"label", "캡처"}, {"accelerators", {"F1"}}, {"is_default", true}},
                        {{"id", "paste"}, {"label", "클립보드 이미지 고정"}, {"accelerators", {"F3"}}, {"is_default", true}},
                        {{"id", "toggle_hide"}, {"label", "고정 창 숨기기/보이기"}, {"accelerators", {"Shift+F3"}},
                         {"is_default", true}},
                        {{"id", "toggle_click_through"}, {"label", "고정 창 클릭 통과 켜기/끄기"},
                         {"accelerators", {"Alt+F3"}}, {"is_default", true}},
                    })},
        {"quick_save_dir", nullptr},
        {"image_format", "png"},
        {"jpg_quality", 90},
        {"file_name_pattern", "veltrox_%Y%m%d_%H%M%S"},
        {"auto_save", false},
        {"file_name_example", "veltrox_20240131_123000.png"},
        {"default_quick_save_dir", (dir.path() / "Pictures" / "veltrox").string()},
        {"paused", false},
        {"autostart", false},
        {"failed", Json::array()},
        {"unparsed", Json::array()},
        {"desktop_keys", nullptr},
    };
    EXPECT_EQ(v, expected) << v.dump(2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config")) << "reading writes nothing";
}

TEST_F(SettingsCommands, ViewFollowsStoredHotkeysFailuresPauseAndAutostart) {
    // Overrides one action; its position in the view stays 1 and its neighbour at 0 keeps its
    // default mark.
    ASSERT_TRUE(store->change([](Settings& s) { s.hotkeys["paste"] = "Ctrl+F3"; }));
    // The first list appears in the view as "failed", the second as "unparsed".
    ASSERT_TRUE(store->set_failed({{"F1 (캡처)"}, {"붙이기: 잘못된 키"}}));
    paused = true;
    autostart.state = true;
    // A pictures folder that cannot be found must not fail the whole view; its key becomes null.
    // The same holds for an unreadable autostart state further down.
    folders.pictures_folder = fail("no pictures");
    Json v = view("get_settings");
    EXPECT_EQ(v["hotkeys"][1]["accelerators"], Json::array({"Ctrl+F3"}));
    EXPECT_EQ(v["hotkeys"][1]["is_default"], false);
    EXPECT_EQ(v["hotkeys"][0]["is_default"], true);
    EXPECT_EQ(v["failed"], Json::array({"F1 (캡처)"}));
    EXPECT_EQ(v["unparsed"], Json::array({"붙이기: 잘못된 키"}));
    EXPECT_EQ(v["paused"], true);
    EXPECT_EQ(v["autostart"], true);
    EXPECT_EQ(v["default_quick_save_dir"], nullptr);
    autostart.state = fail("registry unreadable");
    EXPECT_EQ(view("get_settings")["autostart"], nullptr);
}

TEST_F(SettingsCommands, SaveOptionsAreCheckedThenStoredTogetherAndWritten) {
    // The blanks around the pattern are stored as typed but left out of the built name: at 12:30 "
    // shot_%H%M  " gives "shot_1230.jpg".
    Json v = view("set_save_options", {{"format", "jpg"}, {"quality", 75}, {"pattern", "  shot_%H%M  "}});
    EXPECT_EQ(v["image_format"], "jpg");
    EXPECT_EQ(v["jpg_quality"], 75);
    EXPECT_EQ(v["file_name_pattern"], "  shot_%H%M  ");
    EXPECT_EQ(v["file_name_example"], "shot_1230.jpg");
    Settings on_disk = load_settings(file());
    EXPECT_EQ(on_disk.image_format, ImageFormat::jpg);
    EXPECT_EQ(on_disk.jpg_quality, 75);
    EXPECT_EQ(on_disk.file_name_pattern, "  shot_%H%M  ");

    struct Case {
        Json args;
        std::string error;
    };
    // There are two layers of checks. Quality 256 or 50.5 is refused while the arguments are read,
    // but 0 and 101 are readable numbers and fail the later quality check. Likewise 1025 letters
    // are too long as a pattern, while 300 pass that check and fail because the built file name is
    // too long.
    const Case refused[] = {
        {{{"format", "png"}, {"quality", 0}, {"pattern", "x"}}, kJpgQualityText},
        {{{"format", "png"}, {"quality", 101}, {"pattern", "x"}}, kJpgQualityText},
        {{{"format", "png"}, {"quality", 90}, {"pattern", "  "}}, kEmptyPatternText},
        {{{"format", "png"}, {"quality", 90}, {"pattern", "%Q"}}, kUnknownPatternText},
        {{{"format", "png"}, {"quality", 90}, {"pattern", std::string(1025, 'a')}}, pattern_too_long_text()},
        {{{"format", "png"}, {"quality", 90}, {"pattern", std::string(300, 'a')}}, built_name_too_long_text()},
        {{{"format", "gif"}, {"quality", 90}, {"pattern", "x"}},
         "인자가 잘못되었습니다: 'format' 값은 \"png\" 또는 \"jpg\"이어야 합니다"},
        {{{"format", "png"}, {"quality", 256}, {"pattern", "x"}}, "인자가 잘못되었습니다: 'quality' 값이 범위를 벗어났습니다"},
        {{{"format", "png"}, {"quality", 50.5}, {"pattern", "x"}}, "인자가 잘못되었습니다: 'quality' 값은 정수이어야 합니다"},
        {{{"format", "png"}, {"quality", 90}}, "인자가 잘못되었습니다: 'pattern' 값이 없습니다"},
    };
    // Taken after the successful save, so the loop is compared with a file that exists and holds
    // non-default values.
    const std::string before = read_file(file());
    for (const Case& c : refused) {
        Answer answer = run("set_save_options", c.args);
        EXPECT_EQ(answer.kind, Answer::Kind::error) << c.args.dump();
        EXPECT_EQ(answer.error, c.error) << c.args.dump();
    }
    EXPECT_EQ(store->snapshot().value(), on_disk) << "nothing stored";
    EXPECT_EQ(read_file(file()), before) << "nothing written";
}

TEST_F(SettingsCommands, AutoSaveAndQuickSaveFolder) {
    EXPECT_EQ(view("set_auto_save", {{"enabled", true}})["auto_save"], true);
    EXPECT_TRUE(load_settings(file()).auto_save);
    EXPECT_EQ(run("set_auto_save", {{"enabled", "yes"}}).kind, Answer::Kind::error);

    // The fake dialog has three outcomes: a folder, an empty optional for a cancelled dialog, and
    // a failure whose text the command passes on unchanged.
    dialogs.folder_answer = std::optional(absolute_path("data/스크린샷"));
    Json picked = view("pick_quick_save_dir");
    EXPECT_EQ(picked["quick_save_dir"], absolute_text("data/스크린샷"));
    EXPECT_EQ(load_settings(file()).quick_save_dir, absolute_path("data/스크린샷"));
    EXPECT_EQ(dialogs.folder_titles, std::vector<std::string>{""});

    dialogs.folder_answer = std::optional<std::filesystem::path>{};
    EXPECT_EQ(view("pick_quick_save_dir"), picked) << "cancelled: unchanged view";
    dialogs.folder_answer = fail("dialog broke");
    EXPECT_EQ(run("pick_quick_save_dir").error, "dialog broke");

    EXPECT_EQ(view("clear_quick_save_dir")["quick_save_dir"], nullptr);
    EXPECT_EQ(load_settings(file()).quick_save_dir, std::nullopt);
}

TEST_F(SettingsCommands, AChangeOverALimitIsRefusedAndNeitherStoredNorWritten) {
    for (const SettingsLimit& limit : kLimits) {
        SCOPED_TRACE(limit.name);
        auto at = store->change([&](Settings& s) {
            // Clears what the previous limit left behind. Otherwise the hotkeys of the two rows
            // before "hotkey entries" would be added to its 32 and push the record over the limit.
            s = Settings{};
            limit.fill(s, limit.limit);
        });
        ASSERT_TRUE(at) << at.error();
        const Settings stored = store->snapshot().value();
        EXPECT_EQ(stored, filled(limit, limit.limit));
        EXPECT_EQ(load_settings(file()), stored);
        const std::string on_disk = read_file(file());

        // Contrast this with a failed write: a record over a limit must reach neither the file nor
        // the memory, so both are compared with the state before.
        auto over = store->change([&](Settings& s) {
            s = Settings{};
            limit.fill(s, limit.limit + 1);
        });
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error(), limit.error);
        EXPECT_EQ(store->snapshot().value(), stored);
        EXPECT_EQ(read_file(file()), on_disk);
    }
}

// The loader drops a relative folder and carries on, but a folder picked by the user is refused
// with an error and the earlier choice stays.
TEST_F(SettingsCommands, APickedQuickSaveFolderMustBeAbsolute) {
    const std::string before = view("get_settings").dump();
    for (const char* folder : {"shots", "~/shots", "./shots", ""}) {
        dialogs.folder_answer = std::optional<std::filesystem::path>(folder);
        EXPECT_EQ(run("pick_quick_save_dir").error, kRelativeFolderText) << folder;
    }
    // The name alone uses up the whole limit, so the root in front takes the path over it: on
    // POSIX 1 + 4095 = 4096 bytes.
    dialogs.folder_answer = std::optional(absolute_path(std::string(kMaxFolderPathBytes, 'd')));
    EXPECT_EQ(run("pick_quick_save_dir").error, "저장 폴더 경로가 너무 깁니다(최대 4095바이트)");
    EXPECT_EQ(view("get_settings").dump(), before);
    // No change in this test was accepted, so the file must never have been created.
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SettingsCommands, AutostartIsSwitchedAndReadBackOrRefusedWithTheReason) {
    EXPECT_EQ(view("set_autostart", {{"enabled", true}})["autostart"], true);
    EXPECT_EQ(view("set_autostart", {{"enabled", false}})["autostart"], false);
    autostart.refuse_with = "Permission denied";
    Answer refused = run("set_autostart", {{"enabled", true}});
    EXPECT_EQ(refused.error, "자동 실행 설정을 바꾸지 못했습니다: Permission denied");
    // The view asks for the actual state, so after the refusal it still shows the false set before
    // and not the requested true.
    EXPECT_EQ(view("get_settings")["autostart"], false);
    EXPECT_EQ(run("set_autostart", {{"enabled", 1}}).error, wrong_type_text("enabled", "참/거짓"));
    EXPECT_FALSE(std::filesystem::exists(file())) << "nothing of it is kept in the settings";
}

TEST_F(SettingsCommands, FailedWriteReportsButKeepsTheChangeInMemory) {
    // Occupies the temporary name, so every write fails while the folder itself exists.
    std::filesystem::create_directories(file().parent_path() / "settings.json.tmp");
    Answer answer = run("set_auto_save", {{"enabled", true}});
    EXPECT_EQ(answer.kind, Answer::Kind::error);
    EXPECT_EQ(answer.error, "설정 파일을 저장하지 못했습니다(" + path_display_text(file()) + "): " +
                                file_error_texts().folder_in_the_way);
    // The user's choice keeps working in this session although the file was not written; the error
    // answer is the sign that it was not saved.
    EXPECT_EQ(view("get_settings")["auto_save"], true);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// A callback that throws may leave the record half changed. The exception reaches the caller, and
// from then on reading and changing alike are refused with the same text.
TEST_F(SettingsCommands, AChangeThatThrowsPoisonsTheStore) {
    EXPECT_THROW((void)store->change([](Settings&) { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(run("get_settings").error, kPoisonedLockText);
    EXPECT_EQ(run("set_auto_save", {{"enabled", true}}).error, kPoisonedLockText);
}

TEST(SettingsStoreStart, FileLivesInTheAppFolderOfConfigHome) {
    FakeKnownFolders folders;
    // Just builds the path from the fake's preset config folder; nothing needs to exist on disk.
    EXPECT_EQ(settings_file_path(folders).value(), "/home/user/.config/dev.qorin.veltrox/settings.json");
    // Without a config folder there is no place for the file, so loading the store fails with that
    // reason instead of starting with defaults.
    folders.config_folder = fail("HOME is not set");
    EXPECT_EQ(load_settings_store(folders).error(), "HOME is not set");
}

}  // namespace
}  // namespace veltrox
