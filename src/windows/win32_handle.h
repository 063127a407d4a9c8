/*
 * Gives a kernel handle a single owner: moving passes it on and leaves the source empty, so it is
 * closed once.
 */
#pragma once
#include <windows.h>

#include <utility>

namespace veltrox {

// A kernel handle closed with its owner; null and INVALID_HANDLE_VALUE both mean none.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE value) : value_(value) {}
    OwnedHandle(OwnedHandle&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        // Without this test a self-move would close the handle it is meant to keep.
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }
    ~OwnedHandle() { reset(); }

    HANDLE get() const { return value_; }
    // Closes the present handle first, so a call that writes through the pointer cannot leak it.
    HANDLE* out() {
        reset();
        return &value_;
    }
    explicit operator bool() const { return value_ && value_ != INVALID_HANDLE_VALUE; }
    void reset() {
        if (*this) CloseHandle(value_);
        value_ = nullptr;
    }

private:
    HANDLE value_ = nullptr;
};

}  // namespace veltrox
