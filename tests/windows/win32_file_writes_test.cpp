/*
 * Exercises the file functions on real Windows folders: creating under a free name, replacing
 * durably, sweeping old temporaries, renaming over a target and reading a file's start. Each test
 * works in a temporary folder and compares the outcome with the folder's full listing or the
 * files' contents, so leftovers show as well as wrong results. Obstacles are made with plain Win32
 * handles, folders in the way and backdated times. Failures are expected as error values, in
 * several cases with exactly the system's text for a given code.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fakes/folder_entries.h"
#include "fakes/temp_dir.h"
#include "platform/file_reads.h"
#include "platform/file_writes.h"
#include "windows/wide_text.h"
#include "windows/win32_error_text.h"

namespace veltrox {
namespace {

// Counting starts at 1, which gives the plain name; 2 gives "캡처-2.png".
std::string numbered(uint64_t n) { return n == 1 ? "캡처.png" : "캡처-" + std::to_string(n) + ".png"; }

// Goes through UTF-16, so the Korean names do not depend on the system code page.
std::filesystem::path utf8_path(const std::string& name) { return std::filesystem::path(widen(name)); }

TEST(Win32WriteNewFile, TakenNamesAreSkippedAndNeverReplaced) {
    TempDir dir;
    // Another program takes the first name with a file and the second with a folder meanwhile.
    auto name_for = [&](uint64_t n) {
        const std::string name = numbered(n);
        // The name is taken from inside the callback, after the writer asked for it and before it
        // can create the file. A check made beforehand would miss this; the creation itself has to
        // refuse.
        if (n == 1 && !std::filesystem::exists(dir.path() / utf8_path(name)))
            write_file(dir.path() / utf8_path(name), "theirs");
        if (n == 2) std::filesystem::create_directory(dir.path() / utf8_path(name));
        return name;
    };
    auto path = write_new_file(dir.path(), name_for, bytes_of("ours"));
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir.path() / utf8_path("캡처-3.png"));
    EXPECT_EQ(read_file(*path), "ours");
    EXPECT_EQ(read_file(dir.path() / utf8_path("캡처.png")), "theirs");
    // Their file, their folder and ours: a fourth entry would be a temporary left behind.
    EXPECT_EQ(folder_entries(dir.path()).size(), 3u);
}

// One way of replacing a file, with a name for failure messages, so that the same test body runs
// over each of them.
struct Writer {
    const char* name;
    std::function<Status(const std::filesystem::path& target, std::span<const uint8_t>)> write;
};

const Writer kReplacers[] = {
    {"replace beside", [](const auto& target, auto bytes) { return replace_file_durably(target, bytes); }},
    {"replace fresh",
     [](const auto& target, auto bytes) { return replace_file_durably(target, bytes, TempName::fresh); }},
};

TEST(Win32ReplaceFileDurably, ReplacesTheWholeFileAndLeavesOnlyIt) {
    for (const Writer& writer : kReplacers) {
        TempDir dir;
        const auto target = dir.path() / utf8_path("설정.json");
        // Much longer than the new content, so writing over it in place without truncating would
        // leave old bytes after "new".
        write_file(target, std::string(10000, 'o'));
        ASSERT_TRUE(writer.write(target, bytes_of("new"))) << writer.name;
        EXPECT_EQ(read_file(target), "new") << writer.name;
        EXPECT_EQ(folder_entries(dir.path()).size(), 1u) << writer.name;
    }
}

TEST(Win32ReplaceFileDurably, AFreshTemporaryNameLeavesTheUsersOtherFilesAlone) {
    TempDir dir;
    const auto target = dir.path() / "shot.png";
    // A neighbour with an obvious temporary name; the write must neither use it nor remove it.
    write_file(dir.path() / "shot.png.tmp", "the user's own");
    ASSERT_TRUE(replace_file_durably(target, bytes_of("new"), TempName::fresh));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(dir.path() / "shot.png.tmp"), "the user's own");
}

// A folder in the way refuses the rename: nothing is replaced and no temporary stays.
TEST(Win32ReplaceFileDurably, ARefusedRenameLeavesNoTemporary) {
    for (const Writer& writer : kReplacers) {
        TempDir dir;
        const auto target = dir.path() / "busy";
        // The folder has something in it, so the last check can show that its contents were left
        // alone too.
        std::filesystem::create_directories(target / "inside");
        auto written = writer.write(target, bytes_of("bytes"));
        ASSERT_FALSE(written) << writer.name;
        EXPECT_FALSE(written.error().empty()) << writer.name;
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"busy"}) << writer.name;
        EXPECT_EQ(folder_entries(target), std::vector<std::string>{"inside"}) << writer.name;
    }
}

TEST(Win32FileWrites, AMissingFolderFailsWithTheSystemsTextAndCreateFoldersMakesIt) {
    TempDir dir;
    // Two levels are missing, so create_folders has to make the parent as well.
    const auto folder = dir.path() / utf8_path("사진") / "veltrox";
    // Writing does not create the folder on its own; the same call succeeds further down, once the
    // folder exists.
    auto written = write_new_file(folder, numbered, bytes_of("x"));
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
    ASSERT_TRUE(create_folders(folder));
    ASSERT_TRUE(create_folders(folder)) << "an existing folder is fine";
    written = write_new_file(folder, numbered, bytes_of("x"));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(folder / utf8_path("캡처.png")), "x");
}

// Older than a sweep spares, set through a handle so a folder can be aged too.
void make_old(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all, and the right to write
    // attributes is enough to set a time.
    HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << win32_error_text();
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // A FILETIME comes as two 32-bit halves; the union joins them, so the subtraction borrows
    // correctly across them.
    ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
    // File times count in units of 100 nanoseconds, 10,000,000 to the second. The extra 5 seconds
    // put the file clearly past the age limit.
    time.QuadPart -= 10'000'000ULL * std::chrono::seconds(kStaleTempAge + std::chrono::seconds(5)).count();
    const FILETIME old{time.LowPart, time.HighPart};
    // The two nulls leave the creation and access times alone; only the last write time is moved
    // back.
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &old)) << win32_error_text();
    CloseHandle(handle);
}

TEST(Win32StaleTemps, AFileItsWriterStillHoldsStaysHoweverOldAndGoesOnceClosed) {
    TempDir dir;
    const auto path = dir.path() / utf8_path(".캡처.png.0123456789ab.tmp");
    // Held as a writer holds its temporary file: open, with no sharing at all.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << win32_error_text();
    DWORD written = 0;
    WriteFile(held, "part", 4, &written, nullptr);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
    // An hour is 36,000,000,000 units of 100 nanoseconds.
    time.QuadPart -= 10'000'000ULL * 3600;
    const FILETIME hour_ago{time.LowPart, time.HighPart};
    ASSERT_TRUE(SetFileTime(held, nullptr, nullptr, &hour_ago)) << win32_error_text();

    // The sweep returns how many files it removed. The age alone would condemn this one, so the
    // open handle is what keeps it.
    EXPECT_EQ(remove_stale_temps(dir.path()), 0u);
    EXPECT_TRUE(std::filesystem::exists(path));
    // A writer's handle closes when it ends, however it ends.
    CloseHandle(held);
    // Nothing but the handle has changed since the last sweep, so the difference in the count is
    // due to closing it.
    EXPECT_EQ(remove_stale_temps(dir.path()), 1u);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(Win32StaleTemps, OnlyOldFilesOfTheShapeGoNeverAFolderOrAYoungFile) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / ".dir.png.0123456789ab.tmp" / "inside");
    // Aged only after "inside" was made, because adding an entry renews a folder's write time.
    make_old(dir.path() / ".dir.png.0123456789ab.tmp");
    write_file(dir.path() / ".old.png.0123456789ab.tmp", "left by a killed save");
    make_old(dir.path() / ".old.png.0123456789ab.tmp");
    write_file(dir.path() / ".new.png.0123456789ab.tmp", "being written");
    write_file(dir.path() / "old.png", "the user's");
    make_old(dir.path() / "old.png");
    // The next fresh write sweeps first, then leaves only its own file besides.
    auto path = write_new_file(dir.path(), numbered, bytes_of("ours"));
    ASSERT_TRUE(path) << path.error();
    // One entry is missing, the old temporary file. The folder has the right name and age but is
    // no file, the .new file is too young, and old.png is old but lacks the temporary's shape.
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{".dir.png.0123456789ab.tmp", ".new.png.0123456789ab.tmp",
                                                                    "old.png", "캡처.png"}));
}

TEST(Win32RenameReplacing, FilesAndFoldersMoveAsideAndWhatCannotGiveTheSystemsText) {
    struct Case {
        const char* name;
        // Sets up the two paths before the move; either may be left absent.
        std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> arrange;
        DWORD error;  // ERROR_SUCCESS when the move goes ahead
    };
    const auto file = [](const std::filesystem::path& at, const char* text) { write_file(at, text); };
    // The entry within makes the folder non-empty and lets the test see that its contents moved
    // along.
    const auto folder = [](const std::filesystem::path& at) { std::filesystem::create_directories(at / "inside"); };
    const Case cases[] = {
        {"a file", [&](const auto& from, const auto&) { file(from, "unreadable"); }, ERROR_SUCCESS},
        {"a file over an older one",
         [&](const auto& from, const auto& to) {
             file(from, "unreadable");
             file(to, "older");
         },
         ERROR_SUCCESS},
        {"a folder", [&](const auto& from, const auto&) { folder(from); }, ERROR_SUCCESS},
        {"a file onto a folder",
         [&](const auto& from, const auto& to) {
             file(from, "unreadable");
             folder(to);
         },
         ERROR_ACCESS_DENIED},
        {"a folder onto a file",
         [&](const auto& from, const auto& to) {
             folder(from);
             file(to, "older");
         },
         ERROR_ALREADY_EXISTS},
        {"nothing there", [](const auto&, const auto&) {}, ERROR_FILE_NOT_FOUND},
    };
    // A file may replace a file, but a file and a folder never replace one another, and the two
    // directions fail with different codes: access denied for a file onto a folder, already exists
    // for the reverse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto from = dir.path() / utf8_path("설정.json");
        const auto to = dir.path() / utf8_path("설정.json.unreadable");
        c.arrange(from, to);
        // Asked before the move, since `from` no longer exists afterwards.
        const bool was_file = std::filesystem::is_regular_file(from);
        auto moved = rename_replacing(from, to);
        if (c.error == ERROR_SUCCESS) {
            ASSERT_TRUE(moved) << moved.error();
            EXPECT_FALSE(std::filesystem::exists(from));
            if (was_file) {
                EXPECT_EQ(read_file(to), "unreadable");
            } else {
                EXPECT_TRUE(std::filesystem::exists(to / "inside"));
            }
        } else {
            ASSERT_FALSE(moved);
            EXPECT_EQ(moved.error(), win32_error_text(c.error));
        }
    }
}

TEST(Win32ReadFileStart, ReadsWhileAnotherProgramHasTheFileOpenAndStopsAtTheLimit) {
    TempDir dir;
    const auto path = dir.path() / utf8_path("설정.json");
    write_file(path, "0123456789");
    // An editor that keeps the file open for writing, sharing it as editors do.
    HANDLE editor = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE) << win32_error_text();
    // The editor has write access, so the reader can open the file only if it shares writing in
    // turn. The limit of 100 is above the 10 bytes there, and the whole file comes back.
    EXPECT_EQ(read_file_start(path, 100).value(), "0123456789");
    EXPECT_EQ(read_file_start(path, 4).value(), "0123");
    // A limit of zero is a success with no bytes, not an error.
    EXPECT_EQ(read_file_start(path, 0).value(), "");
    CloseHandle(editor);
    const std::string big(200'000, 'b');
    write_file(path, big);
    // With the limit one past the size, the end of the file stops the read rather than the limit.
    EXPECT_EQ(read_file_start(path, big.size() + 1).value(), big) << "read across several chunks";

    auto missing = read_file_start(dir.path() / "missing.json", 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), win32_error_text(ERROR_FILE_NOT_FOUND));
    // A folder does exist, so its error must differ from that of a missing file: opening it as a
    // file is refused with access denied.
    std::filesystem::create_directory(dir.path() / "folder.json");
    auto folder = read_file_start(dir.path() / "folder.json", 100);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), win32_error_text(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace veltrox
