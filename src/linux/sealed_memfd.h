#pragma once
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "linux/fd_writes.h"

namespace veltrox {

// A memfd holding `bytes`, sealed so the process it goes to can rely on its size and bytes staying as they are.
// The descriptor, or -1 with errno set.
inline int make_sealed_memfd(const char* name, std::span<const uint8_t> bytes) {
    int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (int error = write_all_bytes(fd, bytes); error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

}  // namespace veltrox
