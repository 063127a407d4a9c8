#include "platform/file_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace veltrox {

namespace {
std::string errno_text(int error) { return std::generic_category().message(error); }
}  // namespace

Status write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool synced) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno_text(errno));
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return fail(errno_text(error));
        }
        written += static_cast<size_t>(n);
    }
    if (synced && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(errno_text(error));
    }
    if (::close(fd) != 0) return fail(errno_text(errno));
    return {};
}

Status sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno_text(errno));
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0 && error != EINVAL && error != ENOTSUP) return fail(errno_text(error));
    return {};
}

}  // namespace veltrox
