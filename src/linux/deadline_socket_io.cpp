/*
 * Bounds socket sends and receives by a deadline: each round waits in `wait_ready`, then makes one
 * non-blocking call, so a slow peer cannot hold the caller past that time.
 */
#include "linux/deadline_socket_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace veltrox {

namespace {

// Rounded up, so 0.4 ms left gives 1 and not 0, which `wait_ready` takes as expired. Waits are
// capped and repeated: 150 s becomes 60, 60 and 30.
int poll_timeout_ms(Deadline deadline) {
    if (deadline == Deadline::max()) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 60'000 ? 60'000 : static_cast<int>(left.count());
}

}  // namespace

IoEnd wait_ready(int fd, short events, Deadline deadline) {
    while (true) {
        pollfd watched{fd, events, 0};
        int timeout = poll_timeout_ms(deadline);
        int n = ::poll(&watched, 1, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return IoEnd::failed;
        // Errors and hang-ups surface in the recv or send that follows.
        if (watched.revents != 0) return IoEnd::done;
        if (timeout == 0) return IoEnd::timed_out;
    }
}

IoEnd send_all_before(int fd, std::string_view text, Deadline deadline) {
    size_t done = 0;
    while (done < text.size()) {
        if (IoEnd ready = wait_ready(fd, POLLOUT, deadline); ready != IoEnd::done) return ready;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return IoEnd::failed;
        done += static_cast<size_t>(n);
    }
    return IoEnd::done;
}

Received receive_before(int fd, Deadline deadline, size_t limit) {
    Received received{{}, IoEnd::done};
    char chunk[4096];
    // One chunk may overshoot `limit`, and the end is still `done`; callers tell by the text's
    // size. Text received before a timeout or failure is kept.
    while (received.text.size() <= limit) {
        if (IoEnd ready = wait_ready(fd, POLLIN, deadline); ready != IoEnd::done) {
            received.end = ready;
            break;
        }
        ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) received.end = IoEnd::failed;
        if (n <= 0) break;
        received.text.append(chunk, static_cast<size_t>(n));
    }
    return received;
}

}  // namespace veltrox
