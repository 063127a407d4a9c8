#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>

#include "fakes/folder_entries.h"
#include "fakes/temp_dir.h"
#include "platform/file_writes.h"

namespace veltrox {
namespace {

std::string numbered(uint64_t n) { return n == 1 ? "shot.png" : "shot-" + std::to_string(n) + ".png"; }

TEST(WriteNewFile, ANameTakenBeforeTheClaimIsNeverReplaced) {
    TempDir dir;
    // Another program creates the first two names after the bytes are on their way.
    auto name_for = [&](uint64_t n) {
        const std::string name = numbered(n);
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
    write_file(dir.path() / "shot.png.tmp", "the user's own");
    ASSERT_TRUE(replace_file_durably(target, bytes_of("new"), TempName::fresh));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(dir.path() / "shot.png.tmp"), "the user's own");
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"shot.png", "shot.png.tmp"}));
}

// Every way of writing, failing at the rename or in the middle of the bytes, keeps what was there
// and leaves no temporary file behind.
struct Writer {
    const char* name;
    std::function<Status(const std::filesystem::path& target, std::span<const uint8_t>)> write;
};

const Writer kWriters[] = {
    {"new file",
     [](const std::filesystem::path& target, std::span<const uint8_t> bytes) -> Status {
         auto path = write_new_file(target.parent_path(), [&](uint64_t) { return target.filename().string(); }, bytes);
         if (!path) return fail(path.error());
         return {};
     }},
    {"replace beside", [](const auto& target, auto bytes) { return replace_file_durably(target, bytes); }},
    {"replace fresh",
     [](const auto& target, auto bytes) { return replace_file_durably(target, bytes, TempName::fresh); }},
};

TEST(FileWrites, ARenameThatFailsLeavesNoTemporaryFile) {
    // A new file never takes a name in use, so it fails on a name the folder cannot hold; a replacement
    // fails on a folder in the way.
    const struct {
        const Writer& writer;
        std::string target;
        const char* error;
    } cases[] = {
        {kWriters[0], std::string(300, 'n') + ".png", "File name too long"},
        {kWriters[1], "busy", "Is a directory"},
        {kWriters[2], "busy", "Is a directory"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directories(dir.path() / "busy" / "inside");
        auto written = c.writer.write(dir.path() / c.target, bytes_of("bytes"));
        ASSERT_FALSE(written) << c.writer.name;
        EXPECT_EQ(written.error(), c.error) << c.writer.name;
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"busy"}) << c.writer.name;
        EXPECT_EQ(folder_entries(dir.path() / "busy"), std::vector<std::string>{"inside"}) << c.writer.name;
    }
}

// A file-size limit stops the bytes part of the way, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(FileWrites, BytesThatDoNotFitLeaveTheOldFileAndNoTemporary) {
    const std::string big(64 * 1024, 'b');
    for (const Writer& writer : kWriters) {
        TempDir dir;
        const auto target = dir.path() / "shot.png";
        const bool replaces = writer.name != std::string("new file");
        if (replaces) write_file(target, "old");
        Status written;
        {
            FileSizeLimit limit(4096);
            written = writer.write(target, bytes_of(big));
        }
        ASSERT_FALSE(written) << writer.name;
        EXPECT_EQ(written.error(), "File too large") << writer.name;
        EXPECT_EQ(folder_entries(dir.path()), replaces ? std::vector<std::string>{"shot.png"} : std::vector<std::string>{})
            << writer.name;
        if (replaces) {
            EXPECT_EQ(read_file(target), "old") << writer.name;
        }
    }
}

}  // namespace
}  // namespace veltrox
