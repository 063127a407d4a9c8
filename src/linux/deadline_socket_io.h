#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace veltrox {

using Deadline = std::chrono::steady_clock::time_point;

// How a bounded socket read or write ended.
enum class IoEnd { done, timed_out, woken, failed };

// Waits for `events` (poll flags) on `fd` until the deadline; a readable or closed
// `wake_fd` cuts the wait short, so one pipe can stop many waiters at once.
IoEnd wait_ready(int fd, short events, Deadline deadline, int wake_fd = -1);

IoEnd send_all_before(int fd, std::string_view text, Deadline deadline, int wake_fd = -1);

struct Received {
    std::string text;
    IoEnd end;
};

// Reads until the peer stops sending, a newline when asked, more than `limit` bytes, or the deadline.
Received receive_before(int fd, Deadline deadline, size_t limit, bool stop_at_newline, int wake_fd = -1);

}  // namespace veltrox
