#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrox {

// A fixed set of threads taking jobs in arrival order.
class WorkerPool {
public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job);
    // Queues the job only when fewer jobs than threads are queued or running, so it never waits behind
    // another; false, and nothing queued, otherwise.
    bool try_submit(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    size_t running_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace veltrox
