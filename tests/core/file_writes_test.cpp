/*
 * Checks the ways of writing a file through a temporary one, and the sweep that removes
 * temporaries left by writers that died. The failure tests run one table of writers against a
 * rename that cannot succeed and a size limit that cuts the bytes short, then compare the whole
 * folder listing, so a stray temporary shows up. The sweep tests fork a real writer, which is
 * killed or stopped in the middle of its bytes, because age and a lock held by a live process
 * decide together what may go.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "fakes/folder_entries.h"
#include "fakes/temp_dir.h"
#include "platform/file_writes.h"

namespace veltrox {
namespace {

// The first try has no number, so 1 gives shot.png and 3 gives shot-3.png.
std::string numbered(uint64_t n) { return n == 1 ? "shot.png" : "shot-" + std::to_string(n) + ".png"; }

TEST(WriteNewFile, ANameTakenBeforeTheClaimIsNeverReplaced) {
    TempDir dir;
    // Another program creates the first two names after the bytes are on their way.
    auto name_for = [&](uint64_t n) {
        const std::string name = numbered(n);
        // Runs when write_new_file asks for a name, so the rival file appears between the question
        // and the claim. The exists check keeps a repeated question for the same number from
        // writing the file again.
        if (n <= 2 && !std::filesystem::exists(dir.path() / name)) write_file(dir.path() / name, "theirs");
        return name;
    };
    auto path = write_new_file(dir.path(), name_for, bytes_of("ours"));
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir.path() / "shot-3.png");
    EXPECT_EQ(read_file(*path), "ours");
    EXPECT_EQ(read_file(dir.path() / "shot.png"), "theirs");
    EXPECT_EQ(read_file(dir.path() / "shot-2.png"), "theirs");
    // The exact listing also shows that no temporary is left. The dash sorts before the dot, which
    // puts the numbered names first.
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"shot-2.png", "shot-3.png", "shot.png"}));
}

TEST(ReplaceFileDurably, AFreshTemporaryNameLeavesTheUsersOtherFilesAlone) {
    TempDir dir;
    const auto target = dir.path() / "shot.png";
    write_file(target, "old");
    write_file(dir.path() / "shot.png.tmp", "the user's own");
    // The new bytes must travel under a name other than shot.png.tmp, which here belongs to the
    // user.
    ASSERT_TRUE(replace_file_durably(target, bytes_of("new"), TempName::fresh));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(dir.path() / "shot.png.tmp"), "the user's own");
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"shot.png", "shot.png.tmp"}));
}

// Every way of writing, failing at the rename or in the middle of the bytes, keeps what was there
// and leaves no temporary file behind.
struct Writer {
    // More than a label for messages: two tests compare it with "new file" and "replace beside" to
    // choose what they expect or skip, so a renamed entry has to be renamed there too.
    const char* name;
    std::function<Status(const std::filesystem::path& target, std::span<const uint8_t>)> write;
};

// The rename test picks its writers by index, so the order of these entries matters.
const Writer kWriters[] = {
    {"new file",
     [](const std::filesystem::path& target, std::span<const uint8_t> bytes) -> Status {
         // The naming function ignores its number and keeps offering the same name, so this writer
         // is only for targets that are not taken yet.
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
        // The first name is 304 bytes long, over the 255 that common Linux file systems allow. The
        // other two aim at a folder, which a rename cannot replace with a plain file.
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
    // By default SIGXFSZ ends the process, so it is ignored before the limit drops, and a write
    // past the limit then fails with "File too large" instead. Only the soft limit is lowered: an
    // unprivileged process could not raise the hard one again in the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handler does, so the default action is not
        // restored while the low limit still holds.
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
        // Comparing with a std::string compares the text; two char pointers would be compared by
        // address.
        const bool replaces = writer.name != std::string("new file");
        if (replaces) write_file(target, "old");
        Status written;
        {
            // The limit applies to the whole process, so it covers just this one write and is gone
            // before the test writes or reports anything else. The 64 KiB of data run into it
            // after 4096 bytes.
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

// A real writer stopped by a file-size limit in the middle of its bytes: killed there, or left
// stopped (SIGSTOP) with its temporary file still open. Answers the stopped writer's pid, or 0.
pid_t writer_cut_short(const std::filesystem::path& folder, bool stays_alive) {
    const std::string big(64 * 1024, 'b');
    const pid_t child = fork();
    if (child == 0) {
        // The core limit of 0 keeps the killed child from leaving a core file. Both limits are set
        // in the child alone, so nothing needs to be restored.
        rlimit none{0, 0}, small{4096, 4096};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &small);
        // Stops the child inside the signal handler, with its file still open and locked. Without
        // the handler the default action kills it at the same point.
        if (stays_alive) std::signal(SIGXFSZ, [](int) { raise(SIGSTOP); });
        (void)write_new_file(folder, [](uint64_t n) { return numbered(n); }, bytes_of(big));
        // Leaves without running the exit handlers and the rest of the test run that the child
        // inherited from its parent.
        _exit(0);
    }
    int status = 0;
    // WUNTRACED makes this return for a stopped child as well; without it the wait would not end
    // for a writer that stays alive. A killed child is reaped here, while a stopped one is left
    // for the caller to kill and reap.
    waitpid(child, &status, WUNTRACED);
    return WIFSTOPPED(status) ? child : 0;
}

// Puts the time five seconds past the stale age, so the result does not hang on an exact boundary.
// It has to follow the last write to the file, which would make it new again.
void make_old(const std::filesystem::path& path) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - kStaleTempAge -
                                               std::chrono::seconds(5));
}

TEST(StaleTemps, OnlyOurOwnOldUnlockedLeftoversAreRemoved) {
    TempDir dir;
    const auto folder = dir.path() / "shots";
    std::filesystem::create_directories(folder);
    // A child that finished normally would also answer 0, so the count of leftovers below is what
    // shows it was cut short.
    ASSERT_EQ(writer_cut_short(folder, false), 0);
    const std::vector<std::string> left = folder_entries(folder);
    ASSERT_EQ(left.size(), 1u) << "a killed writer leaves its temporary file";
    make_old(folder / left[0]);

    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    // The shape that counts is a leading dot, a name, a dot, twelve lowercase hex digits and .tmp
    // at the very end. Most rows break one part of it and are old, so that age cannot be what
    // saves them.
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
        // A folder for each case, so the returned count is 1 or 0 for that file alone.
        TempDir other;
        const auto path = other.path() / c.name;
        write_file(path, "bytes");
        if (c.old) make_old(path);
        write_file(other.path() / "shot.png", "the user's");
        EXPECT_EQ(remove_stale_temps(other.path()), c.removed ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(path), !c.removed);
        EXPECT_EQ(read_file(other.path() / "shot.png"), "the user's");
    }

    // A folder, and a link to an old file elsewhere, of the same shape stay.
    std::filesystem::create_directory(folder / ".dir.png.0123456789ab.tmp");
    make_old(folder / ".dir.png.0123456789ab.tmp");
    write_file(dir.path() / "target", "elsewhere");
    make_old(dir.path() / "target");
    // The target is old and a plain file, so a sweep that judged the link by what it points to
    // would remove it.
    std::filesystem::create_symlink(dir.path() / "target", folder / ".link.png.0123456789ab.tmp");

    // The one removed is the file of the writer killed at the start.
    EXPECT_EQ(remove_stale_temps(folder), 1u);
    EXPECT_EQ(folder_entries(folder),
              (std::vector<std::string>{".dir.png.0123456789ab.tmp", ".link.png.0123456789ab.tmp"}));
    EXPECT_EQ(read_file(dir.path() / "target"), "elsewhere");
    EXPECT_EQ(remove_stale_temps(dir.path() / "missing"), 0u);
}

TEST(StaleTemps, AWriterThatStillHoldsItsFileKeepsItHoweverOld) {
    TempDir dir;
    const pid_t writer = writer_cut_short(dir.path(), true);
    ASSERT_NE(writer, 0) << "the writer did not stop";
    const std::vector<std::string> left = folder_entries(dir.path());
    ASSERT_EQ(left.size(), 1u);
    make_old(dir.path() / left[0]);
    // The stopped process still holds its lock, and that outweighs the age.
    EXPECT_EQ(remove_stale_temps(dir.path()), 0u);
    EXPECT_EQ(folder_entries(dir.path()), left);

    kill(writer, SIGKILL);
    // Waiting for the child makes sure it is gone, and its lock with it, before the next sweep
    // looks.
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(remove_stale_temps(dir.path()), 1u) << "its lock went with it";
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(StaleTemps, EveryFreshWriteSweepsItsFolderFirst) {
    for (const Writer& writer : kWriters) {
        if (writer.name == std::string("replace beside")) continue;  // the app's own folders, not the user's
        SCOPED_TRACE(writer.name);
        TempDir dir;
        write_file(dir.path() / ".old.png.0123456789ab.tmp", "left by a killed save");
        make_old(dir.path() / ".old.png.0123456789ab.tmp");
        // No process holds this one, so only its recent time protects it from the sweep.
        write_file(dir.path() / ".new.png.0123456789ab.tmp", "being written");
        ASSERT_TRUE(writer.write(dir.path() / "shot.png", bytes_of("ours")));
        EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{".new.png.0123456789ab.tmp", "shot.png"}));
    }
}

}  // namespace
}  // namespace veltrox
