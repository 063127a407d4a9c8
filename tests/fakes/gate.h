#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace veltrox {

// Holds every thread that reaches it until the test opens it.
class Gate {
public:
    void pass() {
        std::unique_lock<std::mutex> held(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(held, [this] { return open_; });
    }
    // True once some thread has reached the gate.
    bool wait_reached(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> held(mutex_);
        return changed_.wait_for(held, timeout, [this] { return reached_; });
    }
    void open() {
        std::lock_guard<std::mutex> held(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

}  // namespace veltrox
