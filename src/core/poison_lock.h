#pragma once
#include <exception>
#include <mutex>
#include <utility>

#include "base/result.h"

namespace veltrox {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

// A mutex-guarded value that becomes unusable for good once an exception
// escapes a critical section, so no one reads a half-made update.
template <typename T>
class PoisonLock {
public:
    PoisonLock() = default;
    explicit PoisonLock(T initial) : value_(std::move(initial)) {}

    class Guard {
    public:
        Guard(PoisonLock& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_at_entry_(other.exceptions_at_entry_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

    private:
        PoisonLock* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    Result<Guard> lock() {
        std::unique_lock<std::mutex> held(mutex_);
        if (poisoned_) return fail(kPoisonedLockText);
        return Guard(*this, std::move(held));
    }

    // Runs `fn` on the value inside the lock; an exception thrown by `fn`
    // poisons the lock and propagates.
    template <typename Fn>
    auto with(Fn&& fn) -> Result<decltype(fn(std::declval<T&>()))> {
        auto guard = lock();
        if (!guard) return fail(guard.error());
        if constexpr (std::is_void_v<decltype(fn(std::declval<T&>()))>) {
            fn(**guard);
            return {};
        } else {
            return fn(**guard);
        }
    }

    bool poisoned() {
        std::lock_guard<std::mutex> held(mutex_);
        return poisoned_;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace veltrox
