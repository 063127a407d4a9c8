#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace veltrox {

using Deadline = std::chrono::steady_clock::time_point;

// How a bounded socket read or write ended.
enum class IoEnd { done, timed_out, failed };

// Waits for `events` (poll flags) on `fd` until the deadline.
IoEnd wait_ready(int fd, short events, Deadline deadline);

IoEnd send_all_before(int fd, std::string_view text, Deadline deadline);

struct Received {
    std::string text;
    IoEnd end;
};

// Reads until the peer stops sending, more than `limit` bytes, or the deadline.
Received receive_before(int fd, Deadline deadline, size_t limit);

}  // namespace veltrox
