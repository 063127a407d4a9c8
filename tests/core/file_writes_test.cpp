/*
 * Checks the file-writing helpers against real temporary folders: claiming a new name, replacing a
 * file, and sweeping up old temporary files. Each test lays out a folder, does one operation and
 * then compares the whole listing, so a leftover file shows as well as a missing one. The shared
 * kWriters table runs the same checks over the different ways of writing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/file_writes_cases.h"
#include "core/utf8_text.h"
#include "fakes/folder_entries.h"
#include "fakes/temp_dir.h"
#include "platform/file_writes.h"
#include "support/file_error_texts.h"

namespace veltrox {
namespace {

TEST(WriteNewFile, ANameTakenBeforeTheClaimIsNeverReplaced) {
    TempDir dir;
    // Another program creates the first two names after the bytes are on their way.
    auto name_for = [&](uint64_t n) {
        // The names run shot.png, shot-2.png, shot-3.png. The first two are taken from inside the
        // callback, so they appear between the choice of the name and the claim, and the third
        // attempt is the first that can succeed.
        const std::string name = numbered(n);
        // The existence test keeps a repeated call for the same number from writing the file a
        // second time.
        if (n <= 2 && !std::filesystem::exists(dir.path() / name)) write_file(dir.path() / name, "theirs");
        return name;
    };
    auto path = write_new_file(dir.path(), name_for, bytes_of("ours"));
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir.path() / "shot-3.png");
    EXPECT_EQ(read_file(*path), "ours");
    EXPECT_EQ(read_file(dir.path() / "shot.png"), "theirs");
    EXPECT_EQ(read_file(dir.path() / "shot-2.png"), "theirs");
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"shot-2.png", "shot-3.png", "shot.png"}));
}

TEST(ReplaceFileDurably, AFreshTemporaryNameLeavesTheUsersOtherFilesAlone) {
    TempDir dir;
    const auto target = dir.path() / "shot.png";
    write_file(target, "old");
    // This is the name a temporary file beside the target would have. TempName::fresh must choose
    // another one, or the user's file would be overwritten and then renamed away.
    write_file(dir.path() / "shot.png.tmp", "the user's own");
    ASSERT_TRUE(replace_file_durably(target, bytes_of("new"), TempName::fresh));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(dir.path() / "shot.png.tmp"), "the user's own");
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"shot.png", "shot.png.tmp"}));
}

TEST(FileWrites, ARenameThatFailsLeavesNoTemporaryFile) {
    // A new file never takes a name in use, so it fails on a name the folder cannot hold; a replacement
    // fails on a folder in the way.
    const FileErrorTexts& texts = file_error_texts();
    // The index picks the writer from kWriters: 0 creates a new file, 1 and 2 replace one. The
    // expected texts come from a helper, as the wording of such errors depends on the system.
    const struct {
        const Writer& writer;
        std::string target;
        std::string error;
    } cases[] = {
        {kWriters[0], texts.bad_name, texts.bad_name_error},
        {kWriters[1], "busy", texts.folder_in_the_way},
        {kWriters[2], "busy", texts.folder_in_the_way},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The folder "busy" stands where the replacements want to put their file. It is made for
        // the new-file case too, so that the expected listing is the same for all three.
        std::filesystem::create_directories(dir.path() / "busy" / "inside");
        auto written = c.writer.write(dir.path() / c.target, bytes_of("bytes"));
        ASSERT_FALSE(written) << c.writer.name;
        EXPECT_EQ(written.error(), c.error) << c.writer.name;
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"busy"}) << c.writer.name;
        // The folder in the way must keep its content; a failed replacement may not clear it to
        // make room.
        EXPECT_EQ(folder_entries(dir.path() / "busy"), std::vector<std::string>{"inside"}) << c.writer.name;
    }
}

TEST(StaleTemps, OnlyOldFilesOfTheTemporaryShapeAreRemoved) {
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    // The accepted shape is a dot, a name that is not empty, a dot, twelve lowercase hex digits
    // and ".tmp". Each refused name breaks just one part of it, and one file of the right shape is
    // spared only for its age.
    const Case cases[] = {
        {".shot.png.0123456789ab.tmp", true, true},
        {".캡처 1.jpg.ffffffffffff.tmp", true, true},
        {".shot.png.0123456789ab.tmp", false, false},  // its writer may still be at work
        {"shot.png.0123456789ab.tmp", true, false},    // not hidden
        {".shot.png.0123456789AB.tmp", true, false},   // capitals
        {".shot.png.0123456789a.tmp", true, false},    // eleven digits
        {".shot.png.0123456789abc.tmp", true, false},  // thirteen
        {".shot.png.tmp", true, false},
        {"..0123456789ab.tmp", true, false},           // no name
        {".shot.png.0123456789ab.tmp.part", true, false},
        {".shot.png.0123456789ab.TMP", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir other;
        // The names are UTF-8 and one holds Korean letters, so they are converted explicitly and
        // do not depend on the system's narrow encoding.
        const auto path = other.path() / path_from_utf8(c.name);
        write_file(path, "bytes");
        if (c.old) make_old(path);
        // An ordinary file beside the candidate, to show that the sweep does not touch it and does
        // not count it.
        write_file(other.path() / "shot.png", "the user's");
        EXPECT_EQ(remove_stale_temps(other.path()), c.removed ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(path), !c.removed);
        EXPECT_EQ(read_file(other.path() / "shot.png"), "the user's");
    }

    TempDir dir;
    // A folder that does not exist counts as nothing removed, so callers need not test for it
    // first.
    EXPECT_EQ(remove_stale_temps(dir.path() / "missing"), 0u);
}

TEST(StaleTemps, EveryFreshWriteSweepsItsFolderFirst) {
    for (const Writer& writer : kWriters) {
        // Converted to std::string because the name is a char pointer, and comparing two pointers
        // would not compare the text.
        if (writer.name == std::string("replace beside")) continue;  // the app's own folders, not the user's
        SCOPED_TRACE(writer.name);
        TempDir dir;
        write_file(dir.path() / ".old.png.0123456789ab.tmp", "left by a killed save");
        make_old(dir.path() / ".old.png.0123456789ab.tmp");
        // It has the same shape as the old file but was written just now, so it stands for another
        // save in progress. The sweep must leave it alone.
        write_file(dir.path() / ".new.png.0123456789ab.tmp", "being written");
        ASSERT_TRUE(writer.write(dir.path() / "shot.png", bytes_of("ours")));
        EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{".new.png.0123456789ab.tmp", "shot.png"}));
    }
}

}  // namespace
}  // namespace veltrox
