#include "linux/unix_instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <tuple>

#include "linux/deadline_socket_io.h"
#include "linux/errno_text.h"

namespace veltrox {

namespace {

// Room for a test build's page scripts; ordinary requests are one word.
constexpr size_t kMaxRequest = 64 * 1024;
// A test build's page answers can be large; the shipped requests answer a word.
constexpr size_t kMaxAnswer = 64 * 1024 * 1024;

// Ours alone: nobody else may reach the socket inside.
Result<std::filesystem::path> checked_runtime_dir(const std::filesystem::path& dir) {
    struct stat info{};
    if (lstat(dir.c_str(), &info) != 0) return fail(errno_text(dir.c_str()));
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0)
        return fail("unsafe runtime folder (must be ours, mode 700): " + dir.string());
    return dir;
}

// A folder only we can enter: $XDG_RUNTIME_DIR, or a private folder in /tmp.
Result<std::filesystem::path> runtime_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path dir;
    if (xdg && *xdg) {
        dir = xdg;
    } else {
        dir = "/tmp/veltrox-" + std::to_string(getuid());
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text("mkdir"));
    }
    return checked_runtime_dir(dir);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& dir) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (dir / "veltrox.sock").string();
    if (path.size() >= sizeof address.sun_path) return fail("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Closing the write end of this pipe wakes every connection still waiting on a client.
Result<std::pair<int, int>> wake_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return fail(errno_text("pipe"));
    return std::pair{ends[0], ends[1]};
}

Deadline after(std::chrono::milliseconds span) { return std::chrono::steady_clock::now() + span; }

bool same_user(int peer) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid();
}

}  // namespace

struct UnixInstanceChannel::Server {
    UnixInstanceOptions options;
    std::function<Result<std::string>(const std::string&)> handler;
    int wake_read = -1;
    int wake_write = -1;
    std::mutex lock;
    std::condition_variable changed;
    int active = 0;
    bool stopping = false;

    ~Server() {
        if (wake_read >= 0) ::close(wake_read);
        if (wake_write >= 0) ::close(wake_write);
    }

    void serve_connection(int peer) {
        Received request = receive_before(peer, after(options.request_deadline), kMaxRequest, true, wake_read);
        if (request.end == IoEnd::woken || request.end == IoEnd::failed) return;
        if (request.end == IoEnd::timed_out) return answer(peer, std::string("error\n") + kRequestTimeoutText);
        if (auto cut = request.text.find('\n'); cut != std::string::npos) request.text.resize(cut);
        auto result = request.text.size() > kMaxRequest ? Result<std::string>(fail("request too long"))
                                                        : handler(request.text);
        answer(peer, result ? "ok\n" + *result : "error\n" + result.error());
    }

    void answer(int peer, const std::string& text) {
        send_all_before(peer, text, after(options.request_deadline));
        // Closing with unread input would reset the connection, and the client would read a reset, not the end.
        ::shutdown(peer, SHUT_WR);
        receive_before(peer, after(options.request_deadline), kMaxRequest, false, wake_read);
    }

    static void accept_connections(const std::shared_ptr<Server>& server, int listen_fd);

    void finished() {
        {
            std::lock_guard held(lock);
            --active;
        }
        changed.notify_all();
    }
};

void UnixInstanceChannel::Server::accept_connections(const std::shared_ptr<Server>& server, int listen_fd) {
    while (true) {
        {
            std::unique_lock held(server->lock);
            // A flood waits in the listen queue instead of taking every thread and descriptor.
            server->changed.wait(held, [&] { return server->stopping || server->active < server->options.max_connections; });
            if (server->stopping) return;
        }
        if (wait_ready(listen_fd, POLLIN, Deadline::max(), server->wake_read) != IoEnd::done) return;
        int peer = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            if (errno != EMFILE && errno != ENFILE) return;
            // Out of descriptors: give the connections being served time to finish.
            if (wait_ready(server->wake_read, POLLIN, after(std::chrono::milliseconds(100))) != IoEnd::timed_out) return;
            continue;
        }
        if (!same_user(peer)) {
            ::close(peer);
            continue;
        }
        {
            std::lock_guard held(server->lock);
            ++server->active;
        }
        try {
            std::thread([server, peer] {
                server->serve_connection(peer);
                ::close(peer);
                server->finished();
            }).detach();
        } catch (const std::system_error&) {
            ::close(peer);
            server->finished();
        }
    }
}

UnixInstanceChannel::UnixInstanceChannel(UnixInstanceOptions options)
    : options_(std::move(options)),
      dir_(options_.runtime_dir.empty() ? runtime_dir() : checked_runtime_dir(options_.runtime_dir)) {}

UnixInstanceChannel::~UnixInstanceChannel() {
    if (server_) {
        {
            std::lock_guard held(server_->lock);
            server_->stopping = true;
            ::close(server_->wake_write);
            server_->wake_write = -1;
        }
        server_->changed.notify_all();
    }
    if (acceptor_.joinable()) acceptor_.join();
    if (server_) {
        // Answers already on their way (the one to "quit" above all) get time to go out;
        // a handler that never returns is left behind, holding only the shared state.
        std::unique_lock held(server_->lock);
        server_->changed.wait_for(held, options_.request_deadline * 2, [&] { return server_->active == 0; });
    }
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        if (dir_) ::unlink((*dir_ / "veltrox.sock").c_str());
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

Result<bool> UnixInstanceChannel::claim() {
    if (!dir_) return fail(dir_.error());
    std::string lock_path = (*dir_ / "veltrox.lock").string();
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) return fail(errno_text(lock_path.c_str()));
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return false;
        return fail(errno_text("flock"));
    }
    return true;
}

Status UnixInstanceChannel::serve(std::function<Result<std::string>(const std::string&)> handler) {
    if (!dir_) return fail(dir_.error());
    if (server_) return fail("already serving");
    auto address = socket_address(*dir_);
    if (!address) return fail(address.error());
    auto wake = wake_pipe();
    if (!wake) return fail(wake.error());
    auto server = std::make_shared<Server>();
    std::tie(server->wake_read, server->wake_write) = *wake;
    server->options = options_;
    server->handler = std::move(handler);
    // We hold the instance lock, so a socket file left here is stale.
    ::unlink(address->sun_path);
    // Non-blocking, so a client gone between poll and accept cannot stall the loop.
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return fail(errno_text("socket"));
    mode_t previous = ::umask(077);
    int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&*address), sizeof *address);
    ::umask(previous);
    if (bound != 0) return fail(errno_text("bind"));
    ::chmod(address->sun_path, 0600);
    if (::listen(listen_fd_, 64) != 0) return fail(errno_text("listen"));
    server_ = std::move(server);
    acceptor_ = std::thread([server = server_, fd = listen_fd_] { Server::accept_connections(server, fd); });
    return {};
}

Result<std::string> UnixInstanceChannel::send(const std::string& request) {
    if (!dir_) return fail(dir_.error());
    auto address = socket_address(*dir_);
    if (!address) return fail(address.error());
    const Deadline deadline = after(options_.answer_deadline);
    const std::string too_slow =
        std::string(kNoAnswerText) + " within " +
        std::to_string(std::chrono::ceil<std::chrono::seconds>(options_.answer_deadline).count()) + " s";
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text("socket"));
    // Bounds a connect that waits for room in a full listen queue.
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(options_.answer_deadline);
    timeval timeout{static_cast<time_t>(wait.count() / 1'000'000), static_cast<suseconds_t>(wait.count() % 1'000'000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error == EAGAIN || error == EINPROGRESS ? too_slow : kNotRunningText);
    }
    IoEnd sent = send_all_before(fd, request + "\n", deadline);
    ::shutdown(fd, SHUT_WR);
    Received reply = sent == IoEnd::timed_out ? Received{{}, IoEnd::timed_out}
                                              : receive_before(fd, deadline, kMaxAnswer, false);
    ::close(fd);
    if (reply.end == IoEnd::timed_out) return fail(too_slow);
    if (reply.text.starts_with("ok\n")) return reply.text.substr(3);
    if (reply.text.starts_with("error\n")) return fail(reply.text.substr(6));
    return fail(kNoAnswerText);
}

}  // namespace veltrox
