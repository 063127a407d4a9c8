/*
 * Gives the scroll runner real time: now and sleeping come from the standard library, while
 * waiting for a message is left to the channel, so a message that arrives ends the wait early.
 */
#include <thread>

#include "core/scroll_runner.h"

namespace veltrox {
namespace {

class SteadyScrollClock final : public ScrollClock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    std::optional<ControlMessage> wait_message(ScrollControl& channel, std::chrono::milliseconds timeout) override {
        return channel.wait_for(timeout);
    }
};

}  // namespace

std::unique_ptr<ScrollClock> make_real_scroll_clock() { return std::make_unique<SteadyScrollClock>(); }

}  // namespace veltrox
