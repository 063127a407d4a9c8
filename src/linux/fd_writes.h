#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

namespace veltrox {

// Every byte into `fd`, again after a signal; 0, or the errno of the write that failed.
inline int write_all_bytes(int fd, std::span<const uint8_t> bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        written += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace veltrox
