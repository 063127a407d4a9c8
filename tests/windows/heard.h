#pragma once
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace veltrox {

// What a facility's callback was told, and whether it was told on the UI thread.
template <typename Event>
class Heard {
public:
    explicit Heard(DWORD ui_thread) : ui_thread_(ui_thread) {}
    void add(Event event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        on_ui_thread_ = on_ui_thread_ && GetCurrentThreadId() == ui_thread_;
        changed_.notify_all();
    }
    // The first `count` events, waiting up to ten seconds for them.
    std::vector<Event> first(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
        return std::vector<Event>(events_.begin(), events_.begin() + std::min(count, events_.size()));
    }
    bool on_ui_thread() {
        std::lock_guard lock(mutex_);
        return on_ui_thread_;
    }

private:
    DWORD ui_thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    bool on_ui_thread_ = true;
};

}  // namespace veltrox
