/*
 * Runs queued jobs on threads started by the constructor. One mutex guards the queue, the stop
 * flag and the running count. Destruction lets the workers finish the queued jobs before joining
 * them.
 */
#include "core/worker_pool.h"

namespace veltrox {

WorkerPool::WorkerPool(size_t threads) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> held(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> held(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool WorkerPool::try_submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (jobs_.size() + running_ >= threads_.size()) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> held(mutex_);
            wake_.wait(held, [this] { return stopping_ || !jobs_.empty(); });
            // An empty queue here means the pool is stopping; while jobs remain, workers keep
            // taking them.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
        }
        // Runs without the lock, so other workers can proceed and the job may itself submit.
        job();
        std::lock_guard<std::mutex> held(mutex_);
        --running_;
    }
}

}  // namespace veltrox
