/*
 * Reads a file from its start into memory until max_bytes or the end of the file, and gives the
 * bytes or the errno text.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "linux/errno_text.h"
#include "platform/file_reads.h"

namespace veltrox {

Result<std::string> read_file_start(const std::filesystem::path& path, size_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno_text());
    std::string bytes;
    char buffer[64 * 1024];
    int error = 0;
    while (bytes.size() < max_bytes) {
        // With max_bytes 100000 and a full first read of 65536, the second asks for 34464.
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, max_bytes - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        // Saved here because close may change errno.
        if (got < 0) error = errno;
        if (got <= 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (error != 0) return fail(errno_text(error));
    return bytes;
}

}  // namespace veltrox
