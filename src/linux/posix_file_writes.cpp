#include "platform/file_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "linux/errno_text.h"
#include "linux/fd_writes.h"

namespace veltrox {

namespace {

Status write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool synced) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno_text());
    if (int error = write_all_bytes(fd, bytes); error != 0) {
        ::close(fd);
        return fail(errno_text(error));
    }
    if (synced && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(errno_text(error));
    }
    if (::close(fd) != 0) return fail(errno_text());
    return {};
}

// File systems that cannot sync a folder are not an error.
Status sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno_text());
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0 && error != EINVAL && error != ENOTSUP) return fail(errno_text(error));
    return {};
}

}  // namespace

Status create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(error.message());
    return {};
}

Status write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    return write_file(path, bytes, false);
}

Status replace_file_durably(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    // On disk before the rename, or a crash could leave the new name on an empty file.
    if (auto written = write_file(temp, bytes, true); !written) return written;
    if (std::rename(temp.c_str(), path.c_str()) != 0) return fail(errno_text());
    return sync_folder(path.parent_path());
}

}  // namespace veltrox
