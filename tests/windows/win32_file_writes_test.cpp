/*
 * Checks the file-writing functions on a real Windows file system, with Korean names to exercise
 * the path conversion. One group covers write_new_file, which must step past taken names, and
 * another covers replace_file_durably with both ways of naming its temporary file. Besides the
 * contents, the tests count or list the folder's entries, because a temporary file left behind
 * would show only there. Each test works in a TempDir of its own.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/folder_entries.h"
#include "fakes/temp_dir.h"
#include "platform/file_writes.h"
#include "windows/wide_text.h"

namespace veltrox {
namespace {

// The first name has no number: 1 gives 캡처.png and 3 gives 캡처-3.png.
std::string numbered(uint64_t n) { return n == 1 ? "캡처.png" : "캡처-" + std::to_string(n) + ".png"; }

// A path built from a narrow string would be read in the ANSI code page, so the UTF-8 name is
// widened first.
std::filesystem::path utf8_path(const std::string& name) { return std::filesystem::path(widen(name)); }

TEST(Win32WriteNewFile, TakenNamesAreSkippedAndNeverReplaced) {
    TempDir dir;
    // Another program takes the first name with a file and the second with a folder meanwhile.
    auto name_for = [&](uint64_t n) {
        const std::string name = numbered(n);
        // The name is taken at the moment it is asked for, so a check made earlier would not see
        // it. The exists test keeps a repeated request from writing the file again.
        if (n == 1 && !std::filesystem::exists(dir.path() / utf8_path(name)))
            write_file(dir.path() / utf8_path(name), "theirs");
        if (n == 2) std::filesystem::create_directory(dir.path() / utf8_path(name));
        return name;
    };
    auto path = write_new_file(dir.path(), name_for, bytes_of("ours"));
    ASSERT_TRUE(path) << path.error();
    // Name 1 is now a file and name 2 a folder, so the third is the first one free.
    EXPECT_EQ(*path, dir.path() / utf8_path("캡처-3.png"));
    EXPECT_EQ(read_file(*path), "ours");
    EXPECT_EQ(read_file(dir.path() / utf8_path("캡처.png")), "theirs");
    // The other program's file, its folder and the new file; a fourth entry would be a leftover.
    EXPECT_EQ(folder_entries(dir.path()).size(), 3u);
}

// Pairs a way of replacing a file with a name for failure messages, so that the same test body can
// run over both.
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
        // Far longer than the new text, so an overwrite that failed to cut the old tail would
        // show.
        write_file(target, std::string(10000, 'o'));
        ASSERT_TRUE(writer.write(target, bytes_of("new"))) << writer.name;
        EXPECT_EQ(read_file(target), "new") << writer.name;
        EXPECT_EQ(folder_entries(dir.path()).size(), 1u) << writer.name;
    }
}

TEST(Win32ReplaceFileDurably, AFreshTemporaryNameLeavesTheUsersOtherFilesAlone) {
    TempDir dir;
    const auto target = dir.path() / "shot.png";
    // This name is the target's with .tmp added, so a fresh temporary name has to differ from it.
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
        // The folder has something in it, so it cannot be mistaken for an empty one that might be
        // swapped out.
        std::filesystem::create_directories(target / "inside");
        auto written = writer.write(target, bytes_of("bytes"));
        ASSERT_FALSE(written) << writer.name;
        EXPECT_FALSE(written.error().empty()) << writer.name;
        // The folder still stands alone under its own name, so the failed attempt has cleaned up
        // after itself.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"busy"}) << writer.name;
        EXPECT_EQ(folder_entries(target), std::vector<std::string>{"inside"}) << writer.name;
    }
}

TEST(Win32FileWrites, AMissingFolderFailsWithTheSystemsTextAndCreateFoldersMakesIt) {
    TempDir dir;
    // Two levels are missing, so create_folders has to make the parent as well.
    const auto folder = dir.path() / utf8_path("사진") / "veltrox";
    // write_new_file does not create the folder itself; it fails and hands back an error text.
    auto written = write_new_file(folder, numbered, bytes_of("x"));
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
    ASSERT_TRUE(create_folders(folder));
    ASSERT_TRUE(create_folders(folder)) << "an existing folder is fine";
    written = write_new_file(folder, numbered, bytes_of("x"));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(folder / utf8_path("캡처.png")), "x");
}

}  // namespace
}  // namespace veltrox
