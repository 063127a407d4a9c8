/*
 * Covers text recognition through Tesseract, from finding the program to the answers of the
 * commands, with a fake process runner in place of real processes. The first tests call the
 * search, the language listing and the text helpers directly; the OcrCommands tests send calls
 * through a CommandRegistry that shares one runner and one settings store with the test. A
 * recognition first lists the installed languages and then reads the image, so scripted runs must
 * be queued in that order. The last test starts a whole App without a process runner.
 */
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/ocr.h"
#include "core/utf8_text.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_folders.h"
#include "fakes/fake_process_runner.h"
#include "fakes/fake_window_host.h"
#include "fakes/temp_dir.h"
#include "support/file_error_texts.h"

namespace veltrox {
namespace {

using Strings = std::vector<std::string>;
const std::filesystem::path kUsrBin = "/usr/bin/tesseract";

// A PATH folder joined with a program's name, as the search joins them.
std::filesystem::path in_folder(const std::string& folder, const std::string& name) {
    // The operator puts the host's own separator between the parts, so on a POSIX host "C:\\b"
    // gives "C:\\b/tesseract.exe". Expected paths under Windows conventions must therefore be
    // built here and not spelled out.
    return path_from_utf8(folder) / name;
}

const std::filesystem::path kProgramFiles = path_from_utf8("C:\\Program Files\\Tesseract-OCR\\tesseract.exe");
const std::filesystem::path kProgramFilesX86 =
    path_from_utf8("C:\\Program Files (x86)\\Tesseract-OCR\\tesseract.exe");

TEST(TesseractSearch, PathFoldersComeFirstThenTheFixedPlacesOfTheSystemsOwnForm) {
    struct Case {
        const char* name;
        const ProgramConventions& conventions;
        // nullopt leaves PATH unset, while "" sets it to an empty text; the search goes on to the
        // fixed places in both cases.
        std::optional<std::string> path_variable;
        // A set forgets the order in which a row writes its files, so when two exist, the expected
        // one can only come from the order of the search.
        std::set<std::filesystem::path> regular_files;
        std::optional<std::filesystem::path> expected;
    };
    const ProgramConventions& posix = kPosixPrograms;
    const ProgramConventions& windows = kWindowsPrograms;
    const auto exe = [](const std::string& folder) { return in_folder(folder, "tesseract.exe"); };
    const Case cases[] = {
        {"PATH before the fixed list", posix, "/opt/a:/opt/b", {"/opt/b/tesseract", kUsrBin}, "/opt/b/tesseract"},
        {"first PATH hit wins", posix, "/opt/a:/opt/b", {"/opt/a/tesseract", "/opt/b/tesseract"}, "/opt/a/tesseract"},
        // A directory called tesseract is no regular file, so the search goes on.
        {"directory of that name skipped", posix, "/opt/dir", {"/usr/local/bin/tesseract", kUsrBin},
         "/usr/local/bin/tesseract"},
        {"no PATH", posix, std::nullopt, {kUsrBin}, kUsrBin},
        {"homebrew before the rest", posix, "", {"/opt/homebrew/bin/tesseract", kUsrBin}, "/opt/homebrew/bin/tesseract"},
        {"relative PATH entry", posix, "bin", {"bin/tesseract"}, "bin/tesseract"},
        {"nothing found", posix, "/opt/a", {"/opt/a/tess", "/usr/bin/tesseract.exe"}, std::nullopt},
        {"no drive places on POSIX", posix, std::nullopt, {kProgramFiles, kProgramFilesX86}, std::nullopt},

        {"PATH before Program Files", windows, "C:\\a;C:\\b", {exe("C:\\b"), kProgramFiles}, exe("C:\\b")},
        // A colon belongs to the drive; only a semicolon parts the folders.
        {"drive letters survive the split", windows, "C:\\bin;D:\\ocr tools", {exe("D:\\ocr tools")},
         exe("D:\\ocr tools")},
        {"a program needs its .exe", windows, "C:\\bin", {in_folder("C:\\bin", "tesseract"), kProgramFilesX86},
         kProgramFilesX86},
        {"Program Files before the 32-bit one", windows, std::nullopt, {kProgramFilesX86, kProgramFiles}, kProgramFiles},
        {"folder names beyond ASCII", windows, "C:\\프로그램", {exe("C:\\프로그램")}, exe("C:\\프로그램")},
        // Without a drive such a path is relative to the current drive, which any user may write to.
        {"no POSIX places on Windows", windows, "", {kUsrBin, "/usr/local/bin/tesseract"}, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeProcessRunner runner;
        if (c.path_variable) runner.environment["PATH"] = *c.path_variable;
        runner.regular_files = c.regular_files;
        EXPECT_EQ(locate_tesseract(runner, c.conventions), c.expected) << c.name;
        // The search may only look at files; it must not run a candidate to find out whether it
        // works.
        EXPECT_TRUE(runner.started.empty()) << c.name;
    }
}

// ":/x::/y:" splits into five entries, three of them empty. An empty entry traditionally means the
// current folder on POSIX systems, so skipping it keeps a program lying there from being picked
// up.
TEST(TesseractSearch, EmptyPathEntriesAreSkippedAndEveryPlaceIsTriedInOrder) {
    using Paths = std::vector<std::filesystem::path>;
    const struct {
        const ProgramConventions& conventions;
        const char* path_variable;
        Paths probed;
    } cases[] = {
        {kPosixPrograms, ":/x::/y:",
         {"/x/tesseract", "/y/tesseract", "/opt/homebrew/bin/tesseract", "/usr/local/bin/tesseract", kUsrBin}},
        {kWindowsPrograms, ";C:\\x;;D:\\y;",
         {in_folder("C:\\x", "tesseract.exe"), in_folder("D:\\y", "tesseract.exe"), kProgramFiles, kProgramFilesX86}},
    };
    for (const auto& c : cases) {
        FakeProcessRunner runner;
        runner.environment["PATH"] = c.path_variable;
        // No regular file is registered, so the search cannot stop early and probed holds the
        // complete list of places.
        EXPECT_EQ(locate_tesseract(runner, c.conventions), std::nullopt) << c.path_variable;
        EXPECT_EQ(runner.probed, c.probed) << c.path_variable;
    }
}

// The first line goes by its position, not by its wording: the single line "eng" yields no
// language. Both streams are read as one text, so only one heading is dropped and "kor" at the
// start of standard error survives. A run that failed to start or to be waited for yields nothing,
// even with a listing in its output.
TEST(TesseractLanguages, HeadingOsdAndBlankLinesAreDroppedFromBothStreams) {
    struct Case {
        const char* name;
        ProcessRun run;
        Strings expected;
    };
    const Case cases[] = {
        {"plain listing", language_listing("eng\nkor\nosd\n\n"), {"eng", "kor"}},
        {"lines trimmed", language_listing("  eng \r\n\tkor\u3000\n"), {"eng", "kor"}},
        {"standard error follows output", {ProcessRun::Failure::none, "", 0, "heading\neng\n", "kor\n"}, {"eng", "kor"}},
        {"exit status ignored", {ProcessRun::Failure::none, "", 1, "heading\nchi_sim\n", ""}, {"chi_sim"}},
        {"invalid bytes replaced", language_listing("e\xffng\n"), {"e\uFFFDng"}},
        {"heading only", {ProcessRun::Failure::none, "", 0, "eng", ""}, {}},
        {"cannot start", {ProcessRun::Failure::not_started, "No such file or directory", 0, "", ""}, {}},
        {"cannot wait", {ProcessRun::Failure::wait_failed, "Interrupted", 0, "heading\neng\n", ""}, {}},
    };
    for (const Case& c : cases) {
        FakeProcessRunner runner;
        runner.script = {c.run};
        EXPECT_EQ(installed_languages(runner, kUsrBin), c.expected) << c.name;
        // An assertion that stops the test, because the lines below index the first run.
        ASSERT_EQ(runner.started.size(), 1u);
        EXPECT_EQ(runner.started[0].program, kUsrBin);
        EXPECT_EQ(runner.started[0].args, Strings{"--list-langs"});
        EXPECT_EQ(runner.started[0].stdin_bytes, "");
    }
}

// The std::string constructor repeats only a single byte, while 한 and U+FFFD take three bytes each
// in UTF-8.
std::string repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Blanks and control characters shrink to one space before the length is measured, so "a", 500
// spaces and "b" stay uncut. The limit counts characters, not bytes, and the ellipsis comes on top
// of it. A cut that would end in a space drops the space: limit - 1 letters plus " y" is one too
// long and ends right after the letters.
TEST(ProgramWords, OneLineOfLimitedLength) {
    const size_t limit = kProgramWordsLimit;
    // The second literal is written in two pieces because the letters of "bad" are hexadecimal
    // digits and would otherwise join the \x02 escape.
    const std::pair<std::string, std::string> cases[] = {
        {"\n Error: bad\r\n\tinput \n", "Error: bad input"},
        {"\x01\x02" "bad\x7f\xc2\x85\x1b[31mword", "bad [31mword"},
        {"a" + std::string(500, ' ') + "b", "a b"},
        {std::string(limit, 'y'), std::string(limit, 'y')},
        {std::string(100'000, 'x'), std::string(limit, 'x') + "…"},
        {std::string(limit - 1, 'x') + " y", std::string(limit - 1, 'x') + "…"},
        {std::string(limit - 2, 'x') + " y", std::string(limit - 2, 'x') + " y"},
        {std::string(300, '\xff'), repeated("\uFFFD", limit) + "…"},
        {repeated("한", 150), repeated("한", limit) + "…"},
        {"", ""},
        {"\n\t \x01", ""},
    };
    // Only the first 40 bytes go into the message, since one input is 100,000 bytes long.
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(program_words(bytes), expected) << bytes.substr(0, 40);
}

// A run of separators counts as one, so "kor, eng" and "kor++eng" give no empty code between the
// two. Upper and lower case are kept, as the comparison with installed codes depends on them.
TEST(OcrLanguageCodes, SplitAtPlusCommaAndWhiteSpaceKeepingOrderAndRepeats) {
    const std::pair<std::string, Strings> cases[] = {
        {"kor+eng", {"kor", "eng"}},
        {"kor, eng", {"kor", "eng"}},
        {"kor eng", {"kor", "eng"}},
        {" + + ", {}},
        {"", {}},
        {"kor++eng", {"kor", "eng"}},
        {"eng+kor+eng", {"eng", "kor", "eng"}},
        {"\tkor\u3000eng,\u00a0jpn\n", {"kor", "eng", "jpn"}},
        {"chi_sim+Kor", {"chi_sim", "Kor"}},
    };
    for (const auto& [lang, expected] : cases) EXPECT_EQ(split_language_codes(lang), expected) << lang;
}

// A page break is removed with nothing in its place; the line end before it already parts the
// pages. The whole text is trimmed at both ends, which also takes the indentation of the first
// line, while a blank line in the middle stays.
TEST(OcrTextCleanUp, PageBreaksCarriageReturnsAndLineEndBlanksGo) {
    const std::pair<std::string, std::string> cases[] = {
        {"Hello  \r\nWorld\n\n\f", "Hello\nWorld"},
        {"\n\n  indented\t\n\nkept blank line above \u3000\n", "indented\n\nkept blank line above"},
        {"a\u00a0\nb\u2028", "a\nb"},
        {"page one\n\fpage two\n\f", "page one\npage two"},
        {"bad \xff byte", "bad \uFFFD byte"},
        {"\f", ""},
        {"", ""},
    };
    for (const auto& [out, expected] : cases) EXPECT_EQ(clean_recognized_text(out), expected) << out;
}

// Gives each test its own settings folder, store, runner and command registry. The commands work
// on the very runner and store held here, so a test can install the program, queue runs or change
// the language after registration and the next call sees it.
class OcrCommands : public ::testing::Test {
protected:
    OcrCommands() {
        // Must be set before the store is loaded, because the store finds its settings file
        // through this folder.
        folders.config_folder = dir.path() / "config";
        store = std::move(*load_settings_store(folders));
        register_ocr_commands(commands, *store, &runner);
        // A name without colon or semicolon is one entry under the PATH rules of either system, so
        // the tests run alike on both.
        runner.environment["PATH"] = "ocr";
    }

    // Installed in the PATH folder, with the name this system gives programs.
    static std::filesystem::path program() {
        return in_folder("ocr", "tesseract" + std::string(program_conventions().program_suffix));
    }

    Answer run(const std::string& name, std::variant<Json, RawBody> input) {
        return commands.run(Call{name, "overlay-0", std::move(input)});
    }
    // The default image is only the start of a PNG signature; the runner is a fake, so nobody
    // decodes it.
    Answer ocr(const Bytes& image = {0x89, 'P', 'N', 'G'}) { return run("ocr_image", RawBody{image, {}}); }
    // Queues exactly one language listing. Each further command that asks for the languages needs
    // another scripted run.
    void install(const std::string& codes_lines) {
        runner.regular_files.insert(program());
        runner.script.push_back(language_listing(codes_lines));
    }
    // A failed assertion here leaves only this helper; the calling test carries on.
    void set_stored_lang(const std::string& lang) {
        ASSERT_TRUE(store->change([&](Settings& s) { s.ocr_lang = lang; }));
    }
    // Lets a test read the saved file itself, apart from the value the store holds in memory.
    std::filesystem::path file() const { return dir.path() / "config" / "dev.qorin.veltrox" / "settings.json"; }

    // Members are destroyed in reverse order: the registry goes before the store and runner its
    // commands use, and the temporary folder goes last.
    TempDir dir;
    FakeKnownFolders folders;
    FakeProcessRunner runner;
    std::unique_ptr<SettingsStore> store;
    CommandRegistry commands;
};

// The stored setting is still the default kor+eng. With only eng installed, recognition goes ahead
// with eng and reports kor as missing instead of failing. The warning on standard error does not
// reach the text, as the run exits with 0.
TEST_F(OcrCommands, RecognitionRunsWithTheInstalledCodesAndNamesTheMissingOnes) {
    install("eng\nosd\n");
    runner.script.push_back({ProcessRun::Failure::none, "", 0, "Hello  \r\nWorld\n\n\f", "Warning: low dpi\n"});
    // The zero byte, the 0xff and the line feed would reveal any handling of the image as text on
    // its way to standard input.
    const Bytes image{0x89, 'P', 0x00, 0xff, '\n', 'G'};
    Answer answer = ocr(image);
    ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
    EXPECT_EQ(answer.json, (Json{{"text", "Hello\nWorld"}, {"missing", {"kor"}}}));

    ASSERT_EQ(runner.started.size(), 2u);
    const auto& recognition = runner.started[1];
    // The program itself is started with exactly these words: no shell, no program name among them.
    EXPECT_EQ(recognition.program, program());
    EXPECT_EQ(recognition.args, (Strings{"stdin", "stdout", "-l", "eng", "--psm", "6"}));
    EXPECT_EQ(recognition.stdin_bytes, std::string(image.begin(), image.end()));
    // Holds OpenMP to one thread; the listing run gets the same default as the recognition.
    const std::vector<std::pair<std::string, std::string>> thread_limit{{"OMP_THREAD_LIMIT", "1"}};
    EXPECT_EQ(recognition.environment_defaults, thread_limit);
    EXPECT_EQ(runner.started[0].environment_defaults, thread_limit);
    EXPECT_EQ(runner.started[0].time_limit, kLanguageListingTimeLimit);
    EXPECT_EQ(recognition.time_limit, kRecognitionTimeLimit);
}

TEST_F(OcrCommands, UsableCodesKeepTheRequestedOrderAndRepeats) {
    // Splits into eng, osd, kor, eng and KOR. The listing has kor and eng, so eng+kor+eng is used
    // in the order of the request. osd counts as missing although it is listed, and KOR because
    // case matters.
    set_stored_lang("eng, osd kor+eng+KOR");
    install("kor\neng\nosd\n");
    runner.script.push_back({ProcessRun::Failure::none, "", 0, "", ""});
    Answer answer = ocr();
    ASSERT_EQ(answer.kind, Answer::Kind::json) << answer.error;
    EXPECT_EQ(answer.json, (Json{{"text", ""}, {"missing", {"osd", "KOR"}}}));
    // Index 3 is the word after -l. at() throws if the recognition never ran, where [] would be
    // undefined.
    EXPECT_EQ(runner.started.at(1).args.at(3), "eng+kor+eng");
}

// The number of scripted runs shows how far a case gets: none without a program, one when the
// listing leaves no usable language or runs out of time, two when the recognition itself fails. A
// listing that cannot start ends in the text about unusable languages, but one out of time has its
// own text. The setting is quoted exactly as stored, spaces included.
TEST_F(OcrCommands, EveryFailureAnswersItsOwnText) {
    struct Case {
        const char* name;
        std::string stored_lang;
        bool installed;
        std::vector<ProcessRun> script;
        std::string error;
    };
    const ProcessRun eng = language_listing("eng\n");
    const Case cases[] = {
        {"not installed", "kor+eng", false, {}, "Tesseract가 설치되어 있지 않습니다"},
        {"no requested code installed", " kor , jpn", true, {eng},
         "사용할 수 있는 OCR 언어가 없습니다(요청:  kor , jpn). 언어 데이터를 설치하세요"},
        {"osd is never usable", "osd", true, {language_listing("osd\n")},
         "사용할 수 있는 OCR 언어가 없습니다(요청: osd). 언어 데이터를 설치하세요"},
        {"no code at all", "", true, {eng}, "사용할 수 있는 OCR 언어가 없습니다(요청: ). 언어 데이터를 설치하세요"},
        {"listing failed", "eng", true, {{ProcessRun::Failure::not_started, "Permission denied", 0, "", ""}},
         "사용할 수 있는 OCR 언어가 없습니다(요청: eng). 언어 데이터를 설치하세요"},
        {"not started", "eng", true, {eng, {ProcessRun::Failure::not_started, "Permission denied", 0, "", ""}},
         "Tesseract를 실행하지 못했습니다: Permission denied"},
        {"no input", "eng", true, {eng, {ProcessRun::Failure::no_input, "Bad file descriptor", 0, "", ""}},
         "Tesseract 입력을 열지 못했습니다"},
        {"wait failed", "eng", true, {eng, {ProcessRun::Failure::wait_failed, "No child processes", 0, "x", ""}},
         "No child processes"},
        {"non-zero exit", "eng", true, {eng, {ProcessRun::Failure::none, "", 1, "text", "\n Error: bad \xff image\r\n"}},
         "문자 인식에 실패했습니다: Error: bad \uFFFD image"},
        {"killed, no words", "eng", true, {eng, {ProcessRun::Failure::none, "", -9, "", ""}}, "문자 인식에 실패했습니다: "},
        {"a flood of words", "eng", true, {eng, {ProcessRun::Failure::none, "", 1, "", std::string(100'000, 'e')}},
         "문자 인식에 실패했습니다: " + std::string(kProgramWordsLimit, 'e') + "…"},
        {"listing out of time", "eng", true, {{ProcessRun::Failure::timed_out, "", 0, "List of", ""}},
         "Tesseract가 제한 시간 안에 끝나지 않아 중지했습니다"},
        {"recognition out of time", "eng", true, {eng, {ProcessRun::Failure::timed_out, "", 0, "Hello", "x"}},
         "Tesseract가 제한 시간 안에 끝나지 않아 중지했습니다"},
    };
    for (const Case& c : cases) {
        set_stored_lang(c.stored_lang);
        // The cases share one fixture, so the program of the previous case has to go first.
        runner.regular_files.clear();
        if (c.installed) runner.regular_files.insert(program());
        // Replaces the whole queue, so runs left over by a failing case cannot reach the next one.
        runner.script.assign(c.script.begin(), c.script.end());
        Answer answer = ocr();
        EXPECT_EQ(answer.kind, Answer::Kind::error) << c.name;
        EXPECT_EQ(answer.error, c.error) << c.name;
        EXPECT_TRUE(runner.script.empty()) << c.name << ": a scripted run was never asked for";
    }
}

TEST_F(OcrCommands, ImageMustComeAsRawBytes) {
    // With the program in place, the refusal can only come from the missing bytes, and it must
    // come before even the languages are listed.
    install("eng\n");
    Answer answer = run("ocr_image", Json::object());
    EXPECT_EQ(answer.error, "이미지 데이터가 없습니다");
    EXPECT_TRUE(runner.started.empty());
}

TEST_F(OcrCommands, StatusReportsTheProgramItsLanguagesAndTheSettingAndIsNeverCached) {
    Answer none = run("get_ocr_status", Json::object());
    ASSERT_EQ(none.kind, Answer::Kind::json) << none.error;
    EXPECT_EQ(none.json, (Json{{"found", false}, {"path", nullptr}, {"installed", Json::array()}, {"lang", "kor+eng"}}));
    EXPECT_TRUE(runner.started.empty());

    // Installed after the first answer, on the same registry: a remembered search result would
    // still say that nothing was found.
    install("eng\nkor\nosd\n");
    set_stored_lang("eng");
    Answer found = run("get_ocr_status", Json::object());
    EXPECT_EQ(found.json, (Json{{"found", true},
                                {"path", path_display_text(program())},
                                {"installed", {"eng", "kor"}},
                                {"lang", "eng"}}));

    // The program is still there but its listing cannot start, so it is reported as found with no
    // languages.
    runner.script.push_back({ProcessRun::Failure::not_started, "Exec format error", 0, "", ""});
    Answer unlisted = run("get_ocr_status", Json::object());
    EXPECT_EQ(unlisted.json["found"], true);
    EXPECT_EQ(unlisted.json["installed"], Json::array());
}

TEST_F(OcrCommands, SetLangStoresTheTrimmedTextOrRefusesAnEmptyOne) {
    struct Case {
        Json args;
        std::string stored;  // the value afterwards
        std::string error;
    };
    // The rows run in order against one store: the refused ones expect "xyz" because the third row
    // left it there. Only the outer white space is trimmed, so "eng, jpn" is stored with its comma
    // and space. A text made of nothing but separators holds no code and counts as empty.
    const Case cases[] = {
        {{{"lang", "  kor+eng  "}}, "kor+eng", ""},
        {{{"lang", "\u3000eng, jpn\t"}}, "eng, jpn", ""},
        {{{"lang", "xyz"}}, "xyz", ""},  // installed or not is the recognition's business
        {{{"lang", " + + "}}, "xyz", "OCR 언어를 입력하세요. 예: kor+eng"},
        {{{"lang", ""}}, "xyz", "OCR 언어를 입력하세요. 예: kor+eng"},
        {{{"lang", ",\u00a0,"}}, "xyz", "OCR 언어를 입력하세요. 예: kor+eng"},
        {{{"lang", 5}}, "xyz", "인자가 잘못되었습니다: 'lang' 값은 문자열이어야 합니다"},
        {Json::object(), "xyz", "인자가 잘못되었습니다: 'lang' 값이 없습니다"},
    };
    for (const Case& c : cases) {
        Answer answer = run("set_ocr_lang", c.args);
        // An empty error marks a row that must succeed, and success answers with JSON null.
        if (c.error.empty()) {
            EXPECT_EQ(answer.kind, Answer::Kind::json) << c.args.dump() << ": " << answer.error;
            EXPECT_EQ(answer.json, nullptr);
        } else {
            EXPECT_EQ(answer.error, c.error) << c.args.dump();
        }
        EXPECT_EQ(store->snapshot()->ocr_lang, c.stored) << c.args.dump();
        // Reads the file afresh, so a value changed only in memory, or saved in spite of a
        // refusal, is noticed.
        EXPECT_EQ(load_settings(file()).ocr_lang, c.stored) << c.args.dump();
    }
}

TEST_F(OcrCommands, SetLangThatCannotBeSavedFailsButKeepsTheValue) {
    // A folder under the name of the temporary file makes the save fail. The new language then
    // still applies in memory, while no settings file appears.
    std::filesystem::create_directories(file().parent_path() / "settings.json.tmp");
    Answer answer = run("set_ocr_lang", Json{{"lang", "eng"}});
    EXPECT_EQ(answer.error, "설정 파일을 저장하지 못했습니다(" + path_display_text(file()) + "): " + file_error_texts().folder_in_the_way);
    EXPECT_EQ(store->snapshot()->ocr_lang, "eng");
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST(RecognitionInTheApp, CommandsAreAlwaysThereAndWithoutARunnerTesseractIsNotInstalled) {
    TempDir config;
    Platform platform;
    platform.window_host = std::make_unique<FakeWindowHost>();
    platform.screen_grab = std::make_unique<FakeScreenGrab>();
    platform.window_list = std::make_unique<FakeWindowList>();
    auto folders = std::make_unique<FakeKnownFolders>();
    // Filled in before the move below, which leaves this pointer empty.
    folders->config_folder = config.path();
    platform.known_folders = std::move(folders);
    App app(platform);
    DiagnosticLines diagnostics;
    ASSERT_EQ(app.run(), 0);

    for (const char* name : {"get_ocr_status", "set_ocr_lang", "ocr_image", "scan_qr"})
        EXPECT_TRUE(app.commands().has(name)) << name;
    Answer status = app.commands().run(Call{"get_ocr_status", "main", Json::object()});
    EXPECT_EQ(status.json, (Json{{"found", false}, {"path", nullptr}, {"installed", Json::array()}, {"lang", "kor+eng"}}));
    // The call carries bytes, so the error is about the absent program and not about a missing
    // image.
    Answer recognition = app.commands().run(Call{"ocr_image", "overlay-0", RawBody{{1, 2, 3}, {}}});
    EXPECT_EQ(recognition.error, "Tesseract가 설치되어 있지 않습니다");
    // Storing the language starts no process, so it works without a runner.
    EXPECT_EQ(app.commands().run(Call{"set_ocr_lang", "main", Json{{"lang", "eng"}}}).kind, Answer::Kind::json);
}

}  // namespace
}  // namespace veltrox
