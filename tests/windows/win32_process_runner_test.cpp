/*
 * Runs this test program again as a child in various modes to check what the process runner passes
 * in and brings back: arguments, input, both output streams, environment, exit code and failures.
 * The first argument selects the child's mode, and the child's output tells the test what it
 * received. Tests that expect a normal run check the failure field first, since the output means
 * little if the run itself failed.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_modes.h"
#include "fakes/temp_dir.h"
#include "windows/wide_text.h"
#include "windows/win32_process_runner.h"

namespace veltrox {
namespace {

// Far beyond what any of these children needs, so only the hanging ones meet it.
constexpr std::chrono::milliseconds kLimit{60000};

// A null module means the running executable, which is how the tests find the program to start as
// their child.
std::filesystem::path this_program() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Each part has to end with a NUL, and text after the last one is dropped. Two NULs in a row give
// an empty part, so empty arguments survive the trip.
std::vector<std::string> split_at_nul(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    return parts;
}

// Arguments that the quoting rules treat specially: blanks, quotes, backslash runs before a quote
// or at the end, empty ones, and text beyond ASCII.
const std::vector<std::string> kAwkwardArguments = {
    "plain", "", "two words", "tab\there", "new\nline", "say \"hi\"", "\"", "\\", "a\\b", "trailing\\",
    "trailing space\\", "\\\\server\\share\\", "back\\\"quote", "\\\\\"", "한국어 글자", "--psm", "6", "-",
};

TEST(Win32ProcessRunner, CommandLineSplitsBackIntoTheSameArguments) {
    const std::filesystem::path program = L"C:\\Program Files\\Tesseract-OCR\\tesseract.exe";
    for (const std::string& arg : kAwkwardArguments) {
        // The argument after the awkward one catches quoting that runs on too far: a badly escaped
        // trailing backslash would swallow "next" and change the count of 3.
        const std::wstring line = command_line(program, {arg, "next"});
        int count = 0;
        wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_EQ(count, 3) << arg;
        EXPECT_EQ(split[0], program.wstring()) << arg;
        EXPECT_EQ(narrow(split[1]), arg) << narrow(line);
        EXPECT_EQ(narrow(split[2]), "next") << narrow(line);
        // CommandLineToArgvW returns the array and its strings as one block, which the caller
        // frees with LocalFree.
        LocalFree(split);
    }
}

TEST(Win32ProcessRunner, AChildReceivesEveryArgumentUnchanged) {
    std::vector<std::string> args = {kChildEchoArgs};
    args.insert(args.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
    Win32ProcessRunner runner;
    ProcessRun run = runner.run(this_program(), args, "", {}, kLimit);
    ASSERT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    std::vector<std::string> received = split_at_nul(run.out);
    // The child also echoes its own program name in front, so one part more than args is expected
    // and then removed.
    ASSERT_EQ(received.size(), args.size() + 1);
    received.erase(received.begin());
    EXPECT_EQ(received, args);
}

TEST(Win32ProcessRunner, LargeInputAndBothOutputsFlowTogetherAndTheExitCodeComesBack) {
    // 3 MiB is far more than a pipe buffers. A runner that wrote all of it before reading could
    // block for good against a child that is itself blocked on its output.
    std::string input(3 << 20, '\0');
    // The pattern shifts by one every 4096 bytes, so a lost or swapped block shows: byte 0 is 0
    // and byte 4096 is 1. It also covers every byte value, NUL and line ends included.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + i / 4096);
    Win32ProcessRunner runner;
    ProcessRun run = runner.run(this_program(), {kChildCat}, input, {}, kLimit);
    ASSERT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
    EXPECT_EQ(run.exit_code, kChildCatExit);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not megabytes of
    // bytes.
    EXPECT_TRUE(run.out == input) << run.out.size() << " bytes back of " << input.size();
    EXPECT_EQ(run.err, std::string(1 << 20, 'e'));
}

TEST(Win32ProcessRunner, EnvironmentDefaultsApplyOnlyWhereUnset) {
    // Set in the test's own environment, which the child inherits and the defaults must not
    // override.
    SetEnvironmentVariableW(L"VELTROX_TEST_SET", L"ours 값");
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"VELTROX_TEST_SET", "ours 값"},
        {"veltrox_test_set", "ours 값"},  // names differ only in case: the same variable
        {"VELTROX_TEST_UNSET", "default"},
        {"VELTROX_TEST_NEVER", "<unset>"},
    };
    Win32ProcessRunner runner;
    for (const auto& c : cases) {
        // Every run gets the same two defaults; VELTROX_TEST_NEVER is in neither place, so the
        // child reports it as unset.
        ProcessRun run = runner.run(this_program(), {kChildEnv, c.name}, "",
                                    {{"VELTROX_TEST_SET", "default"}, {"VELTROX_TEST_UNSET", "default"}}, kLimit);
        ASSERT_EQ(run.failure, ProcessRun::Failure::none) << run.failure_text;
        EXPECT_EQ(run.out, c.expected) << c.name;
    }
    EXPECT_EQ(runner.environment_variable("VELTROX_TEST_SET"), "ours 값");
    EXPECT_EQ(runner.environment_variable("VELTROX_TEST_NEVER"), std::nullopt);
    // A null value deletes the variable, so later tests in this process do not inherit it.
    SetEnvironmentVariableW(L"VELTROX_TEST_SET", nullptr);
}

// An id that can no longer be opened counts as ended. Otherwise the process gets up to five
// seconds to finish, since its handle is signalled only when it ends.
bool process_has_ended(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// A child that never ends, and one that ends but leaves a process holding its streams: either way the run
// stops at its limit with the output so far, and no process of it is left.
TEST(Win32ProcessRunner, ARunPastItsLimitEndsWithEveryProcessItStarted) {
    for (const char* mode : {kChildHang, kChildLeaveHanging}) {
        Win32ProcessRunner runner;
        ProcessRun run = runner.run(this_program(), {mode}, "", {}, std::chrono::milliseconds(1500));
        EXPECT_EQ(run.failure, ProcessRun::Failure::timed_out) << mode;
        // The child prints the id of the process that hangs. Output without a number parses as 0,
        // which the assertion stops before it is taken for a process.
        const DWORD hanging = static_cast<DWORD>(std::strtoul(run.out.c_str(), nullptr, 10));
        ASSERT_NE(hanging, 0u) << mode << ": " << run.out;
        EXPECT_TRUE(process_has_ended(hanging)) << mode;
    }
}

TEST(Win32ProcessRunner, AMissingProgramIsNotStartedWithTheSystemsText) {
    TempDir dir;
    Win32ProcessRunner runner;
    ProcessRun run = runner.run(dir.path() / "missing.exe", {"x"}, "input", {}, kLimit);
    EXPECT_EQ(run.failure, ProcessRun::Failure::not_started);
    // The wording depends on the system and its language, so only the presence of a text is
    // checked.
    EXPECT_FALSE(run.failure_text.empty());
    EXPECT_TRUE(run.out.empty());
}

TEST(Win32ProcessRunner, OnlyARegularFileCounts) {
    TempDir dir;
    write_file(dir.path() / "tesseract.exe", "x");
    // A directory with a program's name shows that the kind of entry decides, not its extension.
    std::filesystem::create_directory(dir.path() / "folder.exe");
    Win32ProcessRunner runner;
    EXPECT_TRUE(runner.is_regular_file(dir.path() / "tesseract.exe"));
    EXPECT_FALSE(runner.is_regular_file(dir.path() / "folder.exe"));
    EXPECT_FALSE(runner.is_regular_file(dir.path() / "missing.exe"));
}

}  // namespace
}  // namespace veltrox
