// Real children started through the runner: streams, arguments, environment, exit status and
// failures, and the OCR program itself when it is installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "linux/errno_text.h"
#include "linux/posix_process_runner.h"
#include "../fakes/temp_dir.h"

namespace veltrox {
namespace {

namespace fs = std::filesystem;

// Absolute paths keep the tests independent of PATH.
const fs::path kPython = "/usr/bin/python3";
const fs::path kShell = "/bin/sh";
// This program may be missing, so the tests that use it check for the file first and skip
// themselves.
const fs::path kTesseract = "/usr/bin/tesseract";
// Far more than any of these children needs, so only a hang reaches it.
constexpr std::chrono::milliseconds kAmple{120'000};

// Sets or removes a variable of this process for one test and puts the old value back after it.
class ScopedVariable {
public:
    // A null value removes the variable, while an empty string sets it to nothing; the tests rely
    // on that difference. The old value is copied before the change, because setenv may invalidate
    // the pointer that getenv returned.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty optional means that the variable did not exist before, so it is removed again and
    // not left behind empty.
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// Empty lines in the middle are kept, a final newline adds no extra line, and a last line without
// a newline still counts.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whole lines are compared, so "NAME=" is not found in "NAME=default".
bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// Fills stderr before touching its input, then echoes the input: a runner that feeds stdin before
// reading, or reads one stream to its end before the other, never gets this child to finish.
TEST(PosixProcessRunner, MegabytesEveryWayAtOnceArriveWhole) {
    // The script writes 256 * 4096 bytes, one mebibyte, to stderr before it reads. read1 returns
    // whatever is available, so the echo starts before the input has ended.
    const char* script =
        "import sys\n"
        "sys.stderr.buffer.write(bytes(range(256)) * 4096)\n"
        "sys.stderr.flush()\n"
        "while chunk := sys.stdin.buffer.read1(65536):\n"
        "    sys.stdout.buffer.write(chunk)\n";
    std::string input;
    // The i / 256 term shifts the pattern by one in each block of 256: byte 0 is 0 and byte 256 is
    // 1. A lost, repeated or swapped block would therefore show up, which a plain repeating
    // pattern could hide.
    for (int i = 0; i < (1 << 20); ++i) input.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
    std::string errors;
    // Builds the same bytes as the script's stderr: 0 to 255, repeated 4096 times.
    for (int i = 0; i < (1 << 20); ++i) errors.push_back(static_cast<char>(i & 0xFF));

    PosixProcessRunner runner;
    ProcessRun run = runner.run(kPython, {"-c", script}, input, {}, kAmple);

    ASSERT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    EXPECT_EQ(run.exit_code, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data; the
    // sizes are shown instead.
    EXPECT_TRUE(run.err == errors) << run.err.size() << " of " << errors.size() << " error bytes came back";
    EXPECT_TRUE(run.out == input) << run.out.size() << " of " << input.size() << " bytes came back";
}

TEST(PosixProcessRunner, ArgumentsArriveLiterally) {
    const std::vector<std::string> args{"two words", "'single'", "\"double\"", "a;b", "$(echo hi)", "`id`",
                                        "*", "", "line\nbreak", "back\\slash", "안녕하세요", "--flag", "|&>"};
    // The child joins its arguments with NUL, the one byte an argument cannot contain. A newline
    // would be ambiguous, since one of the arguments has one.
    std::vector<std::string> argv{"-c", "import sys; sys.stdout.write('\\0'.join(sys.argv[1:]))"};
    argv.insert(argv.end(), args.begin(), args.end());

    ProcessRun run = PosixProcessRunner().run(kPython, argv, "", {}, kAmple);

    ASSERT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    std::string expected;
    // The separator is built as a one-character string because the literal "\0" would be taken as
    // empty. An empty argument shows up as two NULs in a row.
    for (size_t i = 0; i < args.size(); ++i) expected += (i ? std::string(1, '\0') : "") + args[i];
    EXPECT_EQ(run.out, expected);
}

TEST(PosixProcessRunner, ExitStatusPassesThrough) {
    struct Case {
        const char* script;
        int exit_code;
    };
    // The last two shells kill themselves, and death by a signal is reported the way shells do it,
    // as 128 plus the signal number: 137 for KILL and 143 for TERM.
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -KILL $$", 128 + SIGKILL},
                          Case{"kill -TERM $$", 128 + SIGTERM}}) {
        ProcessRun run = PosixProcessRunner().run(kShell, {"-c", c.script}, "", {}, kAmple);
        // Neither a nonzero exit nor death by a signal is a failure of the run itself, as the
        // child did start and end.
        EXPECT_EQ(run.failure, ProcessRun::Failure::none) << c.script;
        EXPECT_EQ(run.exit_code, c.exit_code) << c.script;
    }
}

TEST(PosixProcessRunner, ProgramThatCannotStartIsNotStartedWithTheSystemsWords) {
    TempDir folder;
    const fs::path not_executable = folder.path() / "plain.txt";
    write_file(not_executable, "#!/bin/sh\necho no\n");
    struct Case {
        fs::path program;
        int error;
    };
    // A missing file gives ENOENT, while a folder and a file without the execute bit both give
    // EACCES.
    for (const Case& c : {Case{folder.path() / "no-such-program", ENOENT}, Case{folder.path(), EACCES},
                          Case{not_executable, EACCES}}) {
        // Input is passed although no child will ever read it, so the failed start must still be
        // what is reported.
        ProcessRun run = PosixProcessRunner().run(c.program, {}, "input", {}, kAmple);
        EXPECT_EQ(run.failure, ProcessRun::Failure::not_started) << c.program;
        EXPECT_EQ(run.failure_text, errno_text(c.error)) << c.program;
    }
}

TEST(PosixProcessRunner, EnvironmentDefaultsFillOnlyWhatIsUnset) {
    ScopedVariable parent("VELTROX_RUNNER_PARENT", "from parent");
    ScopedVariable empty("VELTROX_RUNNER_EMPTY", "");
    ScopedVariable absent("VELTROX_RUNNER_ABSENT", nullptr);

    // The env program prints the environment it received, one variable per line, so the output
    // shows exactly what reached the child.
    ProcessRun run = PosixProcessRunner().run("/usr/bin/env", {}, "",
                                              {{"VELTROX_RUNNER_PARENT", "default"},
                                               {"VELTROX_RUNNER_EMPTY", "default"},
                                               {"VELTROX_RUNNER_ABSENT", "default value"}},
                                              kAmple);

    ASSERT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    const std::vector<std::string> lines = lines_of(run.out);
    EXPECT_TRUE(contains(lines, "VELTROX_RUNNER_PARENT=from parent")) << run.out;
    EXPECT_TRUE(contains(lines, "VELTROX_RUNNER_EMPTY=")) << run.out;
    EXPECT_TRUE(contains(lines, "VELTROX_RUNNER_ABSENT=default value")) << run.out;
    EXPECT_TRUE(contains(lines, std::string("PATH=") + std::getenv("PATH"))) << run.out;
    // An environment block can hold the same name twice, so finding the parent's value does not by
    // itself rule out that the default was added as well.
    EXPECT_FALSE(contains(lines, "VELTROX_RUNNER_PARENT=default")) << run.out;
    // The defaults are meant for the child only and must not leak into this process.
    EXPECT_EQ(std::getenv("VELTROX_RUNNER_ABSENT"), nullptr);
}

// The child leaves while megabytes of its input are still unwritten; the write that finds the pipe
// closed must not take this process with it. Libraries linked into this program may ignore SIGPIPE, so the
// default, deadly disposition is put back for this test.
TEST(PosixProcessRunner, ChildThatIgnoresItsInputDoesNotKillTheCaller) {
    struct sigaction deadly {}, previous {};
    deadly.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGPIPE, &deadly, &previous), 0);

    // Eight mebibytes are far more than a pipe holds, so the runner is still writing when the
    // shell exits.
    ProcessRun run = PosixProcessRunner().run(kShell, {"-c", "exit 5"}, std::string(8 << 20, 'x'), {}, kAmple);
    ::sigaction(SIGPIPE, &previous, nullptr);

    EXPECT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    // The unread input is no error: the child's own exit code still comes through.
    EXPECT_EQ(run.exit_code, 5);
}

// Gone, or dead and waiting to be reaped by whoever inherited it; a killed process is given a while to die.
bool has_ended(pid_t pid) {
    // A thousand checks 10 ms apart give the process about ten seconds to disappear.
    for (int check = 0; check < 1000; ++check) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // The stat file is opened afresh on each round, and it cannot be read once the process is
        // gone.
        if (!std::getline(stat, line)) return true;
        // The command name stands in parentheses and may itself contain spaces or a closing one,
        // so the last parenthesis is searched for. In "42 (sleep) Z 1" the state letter is two
        // characters after it.
        const size_t name_end = line.rfind(')');
        if (name_end != std::string::npos && line.substr(name_end + 2, 1) == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Each child prints the ids of the processes it leaves running, then never ends on its own.
TEST(PosixProcessRunner, ChildPastItsLimitIsKilledWithWhatItStarted) {
    struct Case {
        const char* name;
        const char* script;
        size_t input_bytes;
    };
    // With exec, sleep takes over the shell's process, so $$ is the id of the sleeper itself; $!
    // is the id of a background child. Each sleep of 1000 seconds lies far beyond the limit, so
    // only the runner can end it.
    const Case cases[] = {
        {"sleeps", "echo $$; exec sleep 1000", 0},
        {"ends at once, its child keeps the output open", "sleep 1000 & echo $!", 0},
        {"closes its output and goes on", "echo $$; exec sleep 1000 >&- 2>&-", 0},
        {"never reads megabytes of input", "echo $$; exec sleep 1000", 8 << 20},
        {"ignores the polite signals", "trap '' TERM INT HUP; sleep 1000 & echo $$ $!; wait; wait", 0},
    };
    for (const Case& c : cases) {
        ProcessRun run =
            PosixProcessRunner().run(kShell, {"-c", c.script}, std::string(c.input_bytes, 'x'), {}, std::chrono::seconds(2));
        EXPECT_EQ(run.failure, ProcessRun::Failure::timed_out) << c.name;
        // The ids were printed before the limit ran out, so this also requires output to be kept
        // when a run times out.
        std::istringstream ids(run.out);
        int count = 0;
        for (pid_t pid; ids >> pid; ++count) EXPECT_TRUE(has_ended(pid)) << c.name << ": " << pid << " still runs";
        // Without any id the loop above would check nothing and pass, so at least one is required.
        EXPECT_GT(count, 0) << c.name << ": no process id before the limit: " << run.out;
    }
}

TEST(PosixProcessRunner, ChildThatClosesItsOutputEarlyIsWaitedForWithinItsLimit) {
    // Both output streams end at once, but the child lives on for 0.3 seconds. The end of the
    // output must therefore not be taken for the end of the process, or exit code 4 would be lost.
    ProcessRun run = PosixProcessRunner().run(kShell, {"-c", "exec >&- 2>&-; sleep 0.3; exit 4"}, "", {}, kAmple);
    EXPECT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    EXPECT_EQ(run.exit_code, 4);
}

TEST(PosixProcessRunner, LooksUpVariablesAndRegularFiles) {
    ScopedVariable set("VELTROX_RUNNER_SET", "value");
    ScopedVariable empty("VELTROX_RUNNER_EMPTY", "");
    ScopedVariable unset("VELTROX_RUNNER_UNSET", nullptr);
    PosixProcessRunner runner;
    EXPECT_EQ(runner.environment_variable("VELTROX_RUNNER_SET"), "value");
    // An empty variable is a value and differs from an unset one, which gives nullopt.
    EXPECT_EQ(runner.environment_variable("VELTROX_RUNNER_EMPTY"), "");
    EXPECT_EQ(runner.environment_variable("VELTROX_RUNNER_UNSET"), std::nullopt);

    TempDir folder;
    const fs::path file = folder.path() / "tesseract";
    write_file(file, "x");
    fs::create_symlink(file, folder.path() / "link");
    fs::create_directory(folder.path() / "folder");
    struct Case {
        fs::path path;
        bool regular;
    };
    // A link counts as what it points to. A folder, a missing path and a device such as /dev/null
    // are not regular files.
    for (const Case& c : {Case{file, true}, Case{folder.path() / "link", true}, Case{folder.path() / "folder", false},
                          Case{folder.path() / "missing", false}, Case{"/dev/null", false}}) {
        EXPECT_EQ(runner.is_regular_file(c.path), c.regular) << c.path;
    }
}

// Two lines, Korean over English, drawn in the CJK font the system picks, as PNG bytes.
std::string render_two_lines(PosixProcessRunner& runner) {
    // The format prints the path alone, without a newline, so the output can be passed on as the
    // font argument as it is.
    ProcessRun font = runner.run("/usr/bin/fc-match", {"-f", "%{file}", "Noto Sans CJK KR"}, "", {}, kAmple);
    EXPECT_EQ(font.exit_code, 0) << font.failure_text << font.err;
    // The name png:- makes the program write the image to its standard output, so the picture
    // never touches the disk.
    ProcessRun png = runner.run("/usr/bin/convert",
                                {"-size", "700x180", "xc:white", "-font", font.out, "-pointsize", "48", "-fill",
                                 "black", "-annotate", "+20+70", "안녕하세요", "-annotate", "+20+150",
                                 "Hello World", "png:-"},
                                "", {}, kAmple);
    EXPECT_EQ(png.exit_code, 0) << png.failure_text << png.err;
    return png.out;
}

TEST(PosixProcessRunnerTesseract, ReadsAKoreanAndAnEnglishLineFromStdin) {
    PosixProcessRunner runner;
    if (!runner.is_regular_file(kTesseract)) GTEST_SKIP() << "tesseract is not installed";
    const std::string png = render_two_lines(runner);
    // The PNG signature is checked first, so that a failed drawing is noticed here and not
    // mistaken for poor text recognition.
    ASSERT_EQ(png.substr(0, 4), "\x89PNG");

    // The words stdin and stdout are tesseract's names for the streams, and page mode 6 treats the
    // picture as one uniform block of text. The thread limit is only a default, so a value already
    // set in the environment wins.
    ProcessRun run = runner.run(kTesseract, {"stdin", "stdout", "-l", "kor+eng", "--psm", "6"}, png,
                                {{"OMP_THREAD_LIMIT", "1"}}, kAmple);

    ASSERT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // Each text must come back as a line of its own, with nothing before or after it.
    EXPECT_TRUE(contains(lines, "안녕하세요")) << run.out;
    EXPECT_TRUE(contains(lines, "Hello World")) << run.out;
}

TEST(PosixProcessRunnerTesseract, DataFolderFromTheDefaultsDecidesTheLanguages) {
    PosixProcessRunner runner;
    if (!runner.is_regular_file(kTesseract)) GTEST_SKIP() << "tesseract is not installed";
    TempDir data;
    // The folder holds the English data only, so Korean can be listed only if tesseract looks
    // somewhere else.
    fs::copy_file("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata", data.path() / "eng.traineddata");
    // Defaults fill only unset variables, so one inherited from the caller's environment would win
    // over the folder given below.
    ScopedVariable unset("TESSDATA_PREFIX", nullptr);

    ProcessRun run = runner.run(kTesseract, {"--list-langs"}, "", {{"TESSDATA_PREFIX", data.path().string()}}, kAmple);

    ASSERT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    // Both streams are searched, so the test does not depend on which one the list is printed to.
    const std::vector<std::string> lines = lines_of(run.out + run.err);
    EXPECT_TRUE(contains(lines, "eng")) << run.out << run.err;
    EXPECT_FALSE(contains(lines, "kor")) << run.out << run.err;
}

}  // namespace
}  // namespace veltrox
