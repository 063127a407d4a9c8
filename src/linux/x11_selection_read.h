#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"
#include "linux/x11_display.h"

namespace veltrox::x11 {

// One target's value, or only the news that it is larger than the reader would take.
struct SelectionValue {
    Bytes bytes;
    bool over_limit = false;
};

// Reads the CLIPBOARD selection on a private connection through a window of its own, so the UI thread
// only serves its own clipboard and never waits; each step gives up after `step_timeout_ms` of silence.
class SelectionRead {
public:
    static Result<SelectionRead> open(Connection& connection, int step_timeout_ms = 2000);
    SelectionRead(SelectionRead&& other) noexcept;
    SelectionRead& operator=(SelectionRead&&) = delete;
    ~SelectionRead();

    // The targets the owner offers, in its order; none when the selection has no owner.
    Result<std::vector<std::string>> targets();
    // Never holds more than `max_bytes` of the value, chunked (INCR) transfers included.
    Result<SelectionValue> value(const std::string& target, uint64_t max_bytes);

private:
    SelectionRead(Connection::Lease lease, unsigned long window, int step_timeout_ms);
    // Asks the owner to put `target` on our property; false when it refuses.
    Result<bool> convert(unsigned long target);

    Connection::Lease lease_;
    unsigned long window_ = 0;
    int step_timeout_ms_ = 0;
};

}  // namespace veltrox::x11
