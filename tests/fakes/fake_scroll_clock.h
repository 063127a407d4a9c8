#pragma once
#include <functional>
#include <map>

#include "core/scroll_runner.h"

namespace veltrox {

// Virtual time: sleeping and waiting advance it at once, and actions scheduled for an instant run as it passes.
class FakeScrollClock final : public ScrollClock {
public:
    std::chrono::steady_clock::time_point now() override { return start_ + elapsed; }
    void sleep_for(std::chrono::milliseconds duration) override { advance(duration); }
    std::optional<ControlMessage> wait_message(ScrollControl& channel, std::chrono::milliseconds timeout) override {
        if (auto message = channel.poll()) return message;
        advance(timeout);
        return channel.poll();
    }
    // Runs `action` once virtual time reaches `when` (time since the runner started).
    void at(std::chrono::milliseconds when, std::function<void()> action) {
        scheduled_.emplace(when, std::move(action));
    }

    std::chrono::milliseconds elapsed{0};

private:
    void advance(std::chrono::milliseconds duration) {
        elapsed += duration;
        while (!scheduled_.empty() && scheduled_.begin()->first <= elapsed) {
            auto action = std::move(scheduled_.begin()->second);
            scheduled_.erase(scheduled_.begin());
            action();
        }
    }
    std::chrono::steady_clock::time_point start_{};
    std::multimap<std::chrono::milliseconds, std::function<void()>> scheduled_;
};

}  // namespace veltrox
