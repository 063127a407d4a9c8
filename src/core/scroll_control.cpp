/*
 * A mutex-guarded queue carries control messages to the scroll runner, oldest first; poll and
 * wait_for both remove the message they return.
 */
#include "core/scroll_control.h"

namespace veltrox {

void ScrollControl::send(ControlMessage message) {
    {
        std::lock_guard<std::mutex> held(mutex_);
        messages_.push_back(message);
    }
    arrived_.notify_one();
}

std::optional<ControlMessage> ScrollControl::poll() {
    std::lock_guard<std::mutex> held(mutex_);
    if (messages_.empty()) return std::nullopt;
    ControlMessage oldest = messages_.front();
    messages_.pop_front();
    return oldest;
}

std::optional<ControlMessage> ScrollControl::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> held(mutex_);
    // The predicate is tested before sleeping too, so a message sent earlier is taken at once.
    if (!arrived_.wait_for(held, timeout, [&] { return !messages_.empty(); })) return std::nullopt;
    ControlMessage oldest = messages_.front();
    messages_.pop_front();
    return oldest;
}

}  // namespace veltrox
