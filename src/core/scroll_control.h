#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace veltrox {

enum class ControlMessage : uint8_t { finish = 0, cancel = 1 };

// The control channel of a running scroll capture: unbounded, many senders, one receiver (the runner).
// The session's scroll slot holds it while the capture runs.
struct ScrollControl {
    // Never blocks.
    void send(ControlMessage message);
    // The oldest message, without waiting.
    std::optional<ControlMessage> poll();
    // The oldest message, waiting at most `timeout` of real time for one.
    std::optional<ControlMessage> wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ControlMessage> messages_;
};

}  // namespace veltrox
