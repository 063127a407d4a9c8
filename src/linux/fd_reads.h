#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace veltrox {

// The first `size` bytes of `fd` into `target`, again after a signal; 0, the errno of the read that failed,
// or EIO when the file is shorter. Reading straight into the target lets the kernel fault its pages in bulk;
// mmap plus memcpy costs two faults per page.
inline int read_all_bytes(int fd, void* target, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, static_cast<char*>(target) + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace veltrox
