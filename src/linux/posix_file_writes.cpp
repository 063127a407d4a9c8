#include "platform/file_writes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>

#include "linux/errno_text.h"
#include "linux/fd_writes.h"

namespace veltrox {

namespace {

// Keeps a temporary name within the usual 255-byte limit whatever the final name's length.
constexpr size_t kTempNameStartBytes = 200;

struct OpenTemp {
    int fd;
    std::filesystem::path path;
};

// The name's first bytes, not cut inside a UTF-8 character.
std::string name_start(const std::string& name) {
    if (name.size() <= kTempNameStartBytes) return name;
    size_t end = kTempNameStartBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string random_hex() {
    uint64_t value = 0;
    // Only to keep names from meeting; O_EXCL is what makes a name ours, so a weak fallback is fine.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
        value = (static_cast<uint64_t>(::getpid()) << 32) ^
                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char text[kTempHexDigits + 1];
    std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(value & 0xffffffffffffULL));
    return text;
}

// A killed writer's lock went with it, and its writes no longer refresh the file's time.
bool remove_if_stale(int folder, const char* name, time_t now) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held{};
    bool removed = false;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        now - held.st_mtime >= std::chrono::seconds(kStaleTempAge).count() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The name must still be the file that was judged.
        struct stat named{};
        removed = ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
                  named.st_dev == held.st_dev && ::unlinkat(folder, name, 0) == 0;
    }
    ::close(fd);
    return removed;
}

// `.<name>.<random>.tmp`, created only if nothing is there, so no other file is ever touched.
Result<OpenTemp> create_fresh_temp(const std::filesystem::path& folder, const std::string& final_name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path =
            folder / ("." + name_start(final_name) + "." + random_hex() + std::string(kTempSuffix));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Where locks are not supported the file's age alone keeps it from a sweep.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            return OpenTemp{fd, std::move(path)};
        }
        if (errno != EEXIST) return fail(errno_text());
    }
    return fail(errno_text(EEXIST));
}

Result<OpenTemp> open_temp_beside(const std::filesystem::path& path) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno_text());
    return OpenTemp{fd, std::move(temp)};
}

// Fills the temporary file and puts it on disk before any rename, or a crash could leave a name
// on a short file. A temporary file that failed is removed.
Result<std::filesystem::path> write_temp(Result<OpenTemp> temp, std::span<const uint8_t> bytes) {
    if (!temp) return fail(temp.error());
    int error = write_all_bytes(temp->fd, bytes);
    if (error == 0 && ::fsync(temp->fd) != 0) error = errno;
    if (::close(temp->fd) != 0 && error == 0) error = errno;
    if (error == 0) return std::move(temp->path);
    ::unlink(temp->path.c_str());
    return fail(errno_text(error));
}

// Gives the temporary file the name `target` unless something holds it; 0 or the errno.
int claim_name(const std::filesystem::path& temp, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the no-replace rename: a hard link refuses an existing name just the same.
    if (::link(temp.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temp.c_str());
    return 0;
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

size_t remove_stale_temps(const std::filesystem::path& folder) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing) return 0;
    const time_t now = ::time(nullptr);
    size_t removed = 0;
    while (const dirent* entry = ::readdir(listing))
        if (is_fresh_temp_name(entry->d_name) && remove_if_stale(::dirfd(listing), entry->d_name, now)) ++removed;
    ::closedir(listing);
    return removed;
}

Status replace_file_durably(const std::filesystem::path& path, std::span<const uint8_t> bytes, TempName temp_name) {
    const std::filesystem::path folder = path.parent_path();
    if (temp_name == TempName::fresh) remove_stale_temps(folder);
    auto temp = write_temp(
        temp_name == TempName::beside ? open_temp_beside(path) : create_fresh_temp(folder, path.filename().string()), bytes);
    if (!temp) return fail(temp.error());
    if (std::rename(temp->c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp->c_str());
        return fail(errno_text(error));
    }
    return sync_folder(folder);
}

Status rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return fail(errno_text());
    return {};
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             const std::function<std::string(uint64_t n)>& name_for,
                                             std::span<const uint8_t> bytes) {
    remove_stale_temps(folder);
    auto temp = write_temp(create_fresh_temp(folder, name_for(1)), bytes);
    if (!temp) return fail(temp.error());
    for (uint64_t n = 1;; ++n) {
        std::filesystem::path target = folder / name_for(n);
        const int error = claim_name(*temp, target);
        if (error == EEXIST) continue;
        if (error != 0) {
            ::unlink(temp->c_str());
            return fail(errno_text(error));
        }
        if (auto synced = sync_folder(folder); !synced) return fail(synced.error());
        return target;
    }
}

}  // namespace veltrox
