/*
 * Lets one process claim the running instance and lets others send it a request, through a lock
 * file and a socket in the same private folder. The owner calls claim and, once that gives true,
 * serve, which binds the socket and hands it to a UnixInstanceServer; other processes only call
 * send. The folder is checked once, in the constructor, and a failure is kept in dir_ and returned
 * by each of the three calls.
 */
#include "linux/unix_instance_channel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "linux/deadline_socket_io.h"
#include "linux/errno_text.h"

namespace veltrox {

namespace {

// A test build's page answers can be large; the shipped requests answer a word.
constexpr size_t kMaxAnswer = 64 * 1024 * 1024;

// Ours alone: nobody else may reach the socket inside.
Result<std::filesystem::path> checked_runtime_dir(const std::filesystem::path& dir) {
    struct stat info{};
    // lstat does not follow links, so a symbolic link in the folder's place fails the directory
    // test below.
    if (lstat(dir.c_str(), &info) != 0) return fail(errno_text(dir.c_str()));
    // Any permission bit for group or others refuses the folder: 0750 & 077 leaves 050, while 0700
    // leaves 0.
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
        // A folder that already exists is accepted here because checked_runtime_dir then looks at
        // its owner and mode.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text("mkdir"));
    }
    return checked_runtime_dir(dir);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& dir) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (dir / "veltrox.sock").string();
    // Equal length is refused too, as the copy below includes the terminating zero.
    if (path.size() >= sizeof address.sun_path) return fail("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

Deadline after(std::chrono::milliseconds span) { return std::chrono::steady_clock::now() + span; }

}  // namespace

UnixInstanceChannel::UnixInstanceChannel(UnixInstanceOptions options)
    : options_(std::move(options)),
      dir_(options_.runtime_dir.empty() ? runtime_dir() : checked_runtime_dir(options_.runtime_dir)) {}

UnixInstanceChannel::~UnixInstanceChannel() {
    // The server's thread polls listen_fd_, so it must have ended before the descriptor is closed.
    // The lock goes last: the socket file is removed while no other process can have claimed the
    // instance and bound a new one there.
    server_.reset();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        // Reached only if this object opened a listening socket, so a process that merely sent a
        // request leaves the owner's socket file alone.
        if (dir_) ::unlink((*dir_ / "veltrox.sock").c_str());
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

// True means this process now holds the lock, false that another holder has it. The lock lasts as
// long as lock_fd_ stays open, and the file itself is left in place.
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
    // We hold the instance lock, so a socket file left here is stale.
    ::unlink(address->sun_path);
    // Non-blocking, so a client gone between poll and accept cannot stall the loop.
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return fail(errno_text("socket"));
    // The mask makes bind create the socket file without group or other access from the start. It
    // belongs to the whole process, so it is put back right after.
    mode_t previous = ::umask(077);
    int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&*address), sizeof *address);
    ::umask(previous);
    if (bound != 0) return fail(errno_text("bind"));
    ::chmod(address->sun_path, 0600);
    if (::listen(listen_fd_, 64) != 0) return fail(errno_text("listen"));
    auto server = UnixInstanceServer::start(
        listen_fd_, {options_.request_deadline, options_.max_connections, options_.max_running}, std::move(handler));
    if (!server) return fail(server.error());
    server_ = std::move(*server);
    return {};
}

Result<std::string> UnixInstanceChannel::send(const std::string& request) {
    if (!dir_) return fail(dir_.error());
    auto address = socket_address(*dir_);
    if (!address) return fail(address.error());
    // One point in time for sending and receiving together, so a slow send leaves less time for
    // the answer.
    const Deadline deadline = after(options_.answer_deadline);
    const std::string too_slow = instance_no_answer_within(options_.answer_deadline);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text("socket"));
    // Bounds a connect that waits for room in a full listen queue.
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(options_.answer_deadline);
    // 2500 ms, for example, becomes 2 seconds and 500000 microseconds.
    timeval timeout{static_cast<time_t>(wait.count() / 1'000'000), static_cast<suseconds_t>(wait.count() % 1'000'000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(error == EAGAIN || error == EINPROGRESS ? too_slow : kNotRunningText);
    }
    IoEnd sent = send_all_before(fd, instance_request_line(request, deadline) + "\n", deadline);
    ::shutdown(fd, SHUT_WR);
    // A send that failed for another reason still reads, since the server may have answered before
    // taking the whole line, as it does when the request is too long.
    Received reply = sent == IoEnd::timed_out ? Received{{}, IoEnd::timed_out}
                                              : receive_before(fd, deadline, kMaxAnswer);
    ::close(fd);
    if (reply.end == IoEnd::timed_out) return fail(too_slow);
    return parse_instance_answer(reply.text);
}

std::unique_ptr<InstanceChannel> make_instance_channel() { return std::make_unique<UnixInstanceChannel>(); }

}  // namespace veltrox
