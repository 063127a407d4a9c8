// The instance socket with real Unix sockets in a private folder: clients that stall
// must not hold up a real request, and the client must give up on a dead socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "linux/unix_instance_channel.h"
#include "support/instance_request_cases.h"

namespace veltrox {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Owns one test's private directory. Tests declare it before their channels, so it is destroyed
// after them and the folder still exists while a channel shuts down.
class RuntimeFolder {
public:
    RuntimeFolder() {
        // mkdtemp writes the chosen name over the six X characters, so it needs a named, writable
        // string rather than a temporary.
        std::string path = (fs::temp_directory_path() / "veltrox-channel-XXXXXX").string();
        dir_ = ::mkdtemp(path.data());  // mode 700
    }
    ~RuntimeFolder() { fs::remove_all(dir_); }
    fs::path dir() const { return dir_; }
    // The tests reach the socket by this path directly, so the name must match the one the channel
    // creates inside runtime_dir.
    fs::path socket() const { return dir_ / "veltrox.sock"; }

private:
    fs::path dir_;
};

sockaddr_un address_of(const fs::path& path) {
    // The zeroed struct and a copy one byte short of the array keep sun_path terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A connected client that sends nothing until the test says so.
int connect_raw(const fs::path& path) {
    // The socket is blocking: when the listen queue is full, connect waits until the server
    // accepts, so loops that open many clients are paced by the server.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = address_of(path);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns the descriptor.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    return fd;
}

// Everything the server sends until it closes, waiting at most `wait` for each piece.
std::string read_to_end(int fd, std::chrono::seconds wait) {
    timeval timeout{static_cast<time_t>(wait.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string text;
    char chunk[256];
    // recv gives 0 when the server closes and -1 on a timeout or error. Either ends the loop, and
    // the text received so far is returned.
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
}

// Linux keeps one directory entry per thread of the process here, so counting entries counts
// threads.
size_t thread_count() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// The answer contains the request, so a test can tell which request it belongs to.
Result<std::string> echo(const std::string& request) { return "got " + request; }

// Ten silent clients and one that drips bytes connect first, then a real request must be answered
// within a second. Afterwards each of the eleven must be told that its request timed out.
TEST(UnixInstanceChannel, SilentAndSlowDripClientsDoNotDelayARealRequest) {
    RuntimeFolder folder;
    UnixInstanceChannel instance({.runtime_dir = folder.dir()});
    ASSERT_TRUE(instance.claim().value());
    ASSERT_TRUE(instance.serve(echo));
    struct stat info{};
    ASSERT_EQ(::stat(folder.socket().c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) silent.push_back(connect_raw(folder.socket()));
    // Each byte comes well within any per-read timeout, so only a deadline for the whole request ends it.
    int drip = connect_raw(folder.socket());
    // Atomic because the dripper thread reads it while the test thread clears it.
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        // The dripper keeps sending after the server has closed the connection. MSG_NOSIGNAL turns
        // that into a failed send, where SIGPIPE would end the whole test program.
        while (dripping) {
            ::send(drip, "x", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(300ms);
        }
    });

    UnixInstanceChannel client({.runtime_dir = folder.dir()});
    const auto start = Clock::now();
    auto answer = client.send("capture");
    const auto took = Clock::now() - start;
    EXPECT_EQ(answer.value_or("(failed)"), "got capture");
    EXPECT_LT(took, 1s);

    // A refusal on the wire is a status line, "error", followed by the message text.
    const std::string refused = std::string("error\n") + kRequestTimeoutText;
    // Read while the dripper is still sending, so the refusal cannot be put down to the bytes
    // having stopped.
    EXPECT_EQ(read_to_end(drip, 10s), refused);
    dripping = false;
    // Joined before the descriptor is closed, so the thread never sends on a closed or reused
    // number.
    dripper.join();
    for (int fd : silent) EXPECT_EQ(read_to_end(fd, 10s), refused);
    for (int fd : silent) ::close(fd);
    ::close(drip);
}

TEST(UnixInstanceChannel, FloodIsServedByABoundedNumberOfThreads) {
    RuntimeFolder folder;
    UnixInstanceChannel instance({.runtime_dir = folder.dir(), .request_deadline = 300ms, .max_running = 4});
    ASSERT_TRUE(instance.claim().value());
    ASSERT_TRUE(instance.serve(echo));
    // Taken after serve, so threads the channel started by then belong to the baseline and only
    // growth under the flood is measured.
    const size_t before = thread_count();

    std::vector<int> flood;
    for (int i = 0; i < 30; ++i) flood.push_back(connect_raw(folder.socket()));
    // Shorter than the 300 ms request deadline, so the count is taken while silent connections are
    // still pending. One thread per connection would add 30, against the 6 allowed.
    std::this_thread::sleep_for(200ms);
    // Small slack for threads the toolkit may start on its own.
    EXPECT_LE(thread_count(), before + 4 + 2);

    // Silent connections hold no thread; the request behind them is still answered.
    UnixInstanceChannel client({.runtime_dir = folder.dir(), .answer_deadline = 10s});
    EXPECT_EQ(client.send("settings").value_or("(failed)"), "got settings");
    for (int fd : flood) ::close(fd);
}

// Neither limit may starve a real request. With 200 silent clients and room for 256 nobody has to
// leave; with 100 and room for 32 the channel must drop some.
TEST(UnixInstanceChannel, SilentConnectionsBeyondEveryLimitDoNotHoldBackARequest) {
    struct Case {
        const char* name;
        int silent;
        int max_connections;
    };
    for (const Case& c : {Case{"more than the listen queue and the handlers", 200, 256},
                          Case{"more than may stay open", 100, 32}}) {
        SCOPED_TRACE(c.name);
        RuntimeFolder folder;
        // Each silent client may keep its connection far longer than the request below is willing to wait.
        UnixInstanceChannel instance(
            {.runtime_dir = folder.dir(), .request_deadline = 60s, .max_connections = c.max_connections, .max_running = 2});
        ASSERT_TRUE(instance.claim().value());
        ASSERT_TRUE(instance.serve(echo));
        std::vector<int> silent;
        for (int i = 0; i < c.silent; ++i) silent.push_back(connect_raw(folder.socket()));

        UnixInstanceChannel client({.runtime_dir = folder.dir(), .answer_deadline = 5s});
        // The client waits 5 s and silent ones may stay 60 s, so an answer cannot come from their
        // deadlines running out.
        EXPECT_EQ(client.send("capture").value_or("(failed)"), "got capture");
        if (c.silent > c.max_connections) {
            // The oldest silent client made room: its connection ends without an answer.
            EXPECT_EQ(read_to_end(silent.front(), 5s), "");
        }
        for (int fd : silent) ::close(fd);
    }
}

class UnixInstanceRequests : public ::testing::TestWithParam<WaitingRequest> {};

TEST_P(UnixInstanceRequests, RunOnlyWhileTheirClientWaits) {
    const WaitingRequest& c = GetParam();
    RuntimeFolder folder;
    HeldHandler handler;
    UnixInstanceChannel instance({.runtime_dir = folder.dir(), .max_running = 1});
    ASSERT_TRUE(instance.claim().value());
    ASSERT_TRUE(instance.serve(std::ref(handler)));
    UnixInstanceChannel client({.runtime_dir = folder.dir(), .answer_deadline = 30s});
    std::thread holder([&] { EXPECT_EQ(client.send("hold").value_or("(failed)"), "got hold"); });
    handler.wait_holding();

    // Its request waits its turn, read or not, while the only handler is busy.
    int fd = connect_raw(folder.socket());
    const std::string line = c.line() + "\n";
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    ::shutdown(fd, SHUT_WR);
    if (c.client_leaves) ::close(fd);
    handler.release();
    holder.join();
    if (!c.client_leaves) {
        EXPECT_EQ(read_to_end(fd, 10s), c.answer);
        ::close(fd);
    }
    // Requests are taken in order: once this one is answered, the one before it has had its turn.
    ASSERT_EQ(client.send("after").value_or("(failed)"), "got after");
    const std::vector<std::string> expected = handler.expected(c.ran);
    std::lock_guard held(handler.lock);
    EXPECT_EQ(handler.ran, expected);
}

INSTANTIATE_TEST_SUITE_P(UnixInstance, UnixInstanceRequests, ::testing::ValuesIn(waiting_request_cases()),
                         waiting_request_name);

TEST(UnixInstanceChannel, StoppingWakesConnectionsStillWaitingForTheirRequest) {
    RuntimeFolder folder;
    std::vector<int> silent;
    // Held by pointer so that the test can destroy the channel at a chosen moment and time it.
    auto instance = std::make_unique<UnixInstanceChannel>(
        UnixInstanceOptions{.runtime_dir = folder.dir(), .request_deadline = 10s});
    ASSERT_TRUE(instance->claim().value());
    ASSERT_TRUE(instance->serve(echo));
    for (int i = 0; i < 5; ++i) silent.push_back(connect_raw(folder.socket()));
    UnixInstanceChannel client({.runtime_dir = folder.dir()});
    // The handler is echo, so "quit" is ordinary text here and stops nothing. Its answer shows
    // that the server is working before the stop is timed.
    ASSERT_EQ(client.send("quit").value_or("(failed)"), "got quit");

    const auto start = Clock::now();
    instance.reset();
    EXPECT_LT(Clock::now() - start, 5s);  // the request deadline is 10 s
    EXPECT_FALSE(fs::exists(folder.socket()));
    for (int fd : silent) {
        // A connection cut off by the stop ends without any text, unlike one whose deadline
        // passes, which gets an error answer.
        EXPECT_EQ(read_to_end(fd, 1s), "");
        ::close(fd);
    }
}

struct DeadSocket {
    const char* name;
    int backlog;
    int waiting_clients;  // connections already queued and never accepted
};

class UnixInstanceClient : public ::testing::TestWithParam<DeadSocket> {};

// The two cases stall the client at different steps: with room in the queue it connects and waits
// for an answer, with a full queue it cannot even connect. Both must end with the same message.
TEST_P(UnixInstanceClient, GivesUpOnASocketNobodyServes) {
    RuntimeFolder folder;
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = address_of(folder.socket());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, GetParam().backlog), 0);
    std::vector<int> queued;
    for (int i = 0; i < GetParam().waiting_clients; ++i) {
        // Non-blocking, because a connect to a full queue would otherwise hang the test itself.
        // Its result is ignored: filling the queue is the point.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(fd);
    }

    UnixInstanceChannel client({.runtime_dir = folder.dir(), .answer_deadline = 1s});
    const auto start = Clock::now();
    auto answer = client.send("capture");
    EXPECT_LT(Clock::now() - start, 3s);  // hang detector only
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), std::string(UnixInstanceChannel::kNoAnswerText) + " within 1 s");
    for (int fd : queued) ::close(fd);
    ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(UnixInstance, UnixInstanceClient,
                         ::testing::Values(DeadSocket{"ListeningNeverAccepting", 8, 0},
                                           DeadSocket{"ListenQueueFull", 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrox
