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

#include "linux/errno_text.h"

namespace veltrox {

namespace {

// Room for a test build's page scripts; ordinary requests are one word.
constexpr size_t kMaxRequest = 64 * 1024;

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
    struct stat info{};
    if (lstat(dir.c_str(), &info) != 0) return fail(errno_text(dir.c_str()));
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0)
        return fail("unsafe runtime folder (must be ours, mode 700): " + dir.string());
    return dir;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& dir) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (dir / "veltrox.sock").string();
    if (path.size() >= sizeof address.sun_path) return fail("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string read_until_eof_or_newline(int fd, bool stop_at_newline) {
    std::string text;
    char chunk[512];
    while (text.size() <= kMaxRequest) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
        if (stop_at_newline && text.find('\n') != std::string::npos) break;
    }
    return text;
}

}  // namespace

UnixInstanceChannel::UnixInstanceChannel() : dir_(runtime_dir()) {}

UnixInstanceChannel::~UnixInstanceChannel() {
    stopping_ = true;
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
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
    auto address = socket_address(*dir_);
    if (!address) return fail(address.error());
    // We hold the instance lock, so a socket file left here is stale.
    ::unlink(address->sun_path);
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return fail(errno_text("socket"));
    mode_t previous = ::umask(077);
    int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&*address), sizeof *address);
    ::umask(previous);
    if (bound != 0) return fail(errno_text("bind"));
    ::chmod(address->sun_path, 0600);
    if (::listen(listen_fd_, 8) != 0) return fail(errno_text("listen"));
    handler_ = std::move(handler);
    server_ = std::thread([this] { accept_loop(); });
    return {};
}

void UnixInstanceChannel::accept_loop() {
    while (!stopping_) {
        int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred credentials{};
        socklen_t length = sizeof credentials;
        bool same_user = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
                         credentials.uid == getuid();
        if (same_user) {
            timeval timeout{2, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            std::string request = read_until_eof_or_newline(peer, true);
            if (auto cut = request.find('\n'); cut != std::string::npos) request.resize(cut);
            auto answer = request.size() > kMaxRequest ? Result<std::string>(fail("request too long")) : handler_(request);
            write_all(peer, answer ? "ok\n" + *answer : "error\n" + answer.error());
            // Closing with unread input would reset the connection and lose the answer.
            ::shutdown(peer, SHUT_WR);
            char drain[512];
            while (::recv(peer, drain, sizeof drain, 0) > 0) {
            }
        }
        ::close(peer);
    }
}

Result<std::string> UnixInstanceChannel::send(const std::string& request) {
    if (!dir_) return fail(dir_.error());
    auto address = socket_address(*dir_);
    if (!address) return fail(address.error());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text("socket"));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(fd);
        return fail(kNotRunningText);
    }
    write_all(fd, request + "\n");
    ::shutdown(fd, SHUT_WR);
    std::string reply = read_until_eof_or_newline(fd, false);
    ::close(fd);
    if (reply.starts_with("ok\n")) return reply.substr(3);
    if (reply.starts_with("error\n")) return fail(reply.substr(6));
    return fail("no answer from the running veltrox");
}

}  // namespace veltrox
