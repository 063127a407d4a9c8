/*
 * Checks what file writers leave behind when they are stopped part of the way, and which leftovers
 * the cleanup may remove. Both halves use the POSIX file-size limit to interrupt a 64 KiB write at
 * 4096 bytes. In the test process the write fails with an error, while in a forked child the
 * signal kills or stops the writer, leaving a real temporary file for remove_stale_temps to judge.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "core/file_writes_cases.h"
#include "fakes/folder_entries.h"
#include "fakes/temp_dir.h"
#include "platform/file_writes.h"

namespace veltrox {
namespace {

// A file-size limit stops the bytes part of the way, as a full disk would.
class FileSizeLimit {
public:
    // The limit covers the whole process, so keep the object's scope short. SIGXFSZ is ignored
    // before the limit drops, since by default it would kill the process; the write then fails
    // with "File too large" instead. Only the soft limit is lowered, which lets the destructor
    // raise it again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes back first, so no write can meet it once the signal has its old handling
        // again.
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
        // Writers other than "new file" get an existing file to replace, which must survive
        // unchanged. Comparing with a std::string compares the text and not the pointers.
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

// A real writer stopped by a file-size limit in the middle of its bytes: killed there, or left
// stopped (SIGSTOP) with its temporary file still open. Answers the stopped writer's pid, or 0.
pid_t writer_cut_short(const std::filesystem::path& folder, bool stays_alive) {
    const std::string big(64 * 1024, 'b');
    const pid_t child = fork();
    if (child == 0) {
        // A zero core limit keeps the killed child from dropping a core file. The hard limit may
        // be lowered too, as the child never restores it.
        rlimit none{0, 0}, small{4096, 4096};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &small);
        // Stopping inside the handler freezes the child in the middle of its write, with the file
        // still open.
        if (stays_alive) std::signal(SIGXFSZ, [](int) { raise(SIGSTOP); });
        (void)write_new_file(folder, [](uint64_t n) { return numbered(n); }, bytes_of(big));
        // Leaves without running the exit handlers and buffer flushes inherited from the test
        // process.
        _exit(0);
    }
    int status = 0;
    // WUNTRACED makes the wait return for a stopped child as well as an ended one. An ended child
    // is reaped here; a stopped one is the caller's to kill and reap.
    waitpid(child, &status, WUNTRACED);
    return WIFSTOPPED(status) ? child : 0;
}

TEST(StaleTemps, AKilledWritersLeftoverGoesButNotAFolderOrALinkOfTheSameShape) {
    TempDir dir;
    const auto folder = dir.path() / "shots";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(writer_cut_short(folder, false), 0);
    const std::vector<std::string> left = folder_entries(folder);
    ASSERT_EQ(left.size(), 1u) << "a killed writer leaves its temporary file";
    make_old(folder / left[0]);
    write_file(dir.path() / "target", "elsewhere");
    make_old(dir.path() / "target");
    // The link and the folder carry names shaped like temporary files. The link's target is old,
    // so a cleanup that followed links would see a stale file there.
    std::filesystem::create_symlink(dir.path() / "target", folder / ".link.png.0123456789ab.tmp");
    std::filesystem::create_directory(folder / ".dir.png.0123456789ab.tmp");
    make_old(folder / ".dir.png.0123456789ab.tmp");

    EXPECT_EQ(remove_stale_temps(folder), 1u);
    EXPECT_EQ(folder_entries(folder),
              (std::vector<std::string>{".dir.png.0123456789ab.tmp", ".link.png.0123456789ab.tmp"}));
    EXPECT_EQ(read_file(dir.path() / "target"), "elsewhere");
}

TEST(StaleTemps, AWriterThatStillHoldsItsFileKeepsItHoweverOld) {
    TempDir dir;
    const pid_t writer = writer_cut_short(dir.path(), true);
    ASSERT_NE(writer, 0) << "the writer did not stop";
    const std::vector<std::string> left = folder_entries(dir.path());
    ASSERT_EQ(left.size(), 1u);
    make_old(dir.path() / left[0]);
    EXPECT_EQ(remove_stale_temps(dir.path()), 0u);
    EXPECT_EQ(folder_entries(dir.path()), left);

    kill(writer, SIGKILL);
    // Waiting makes sure the process is gone, and its lock released, before the second cleanup
    // looks.
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(remove_stale_temps(dir.path()), 1u) << "its lock went with it";
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

}  // namespace
}  // namespace veltrox
