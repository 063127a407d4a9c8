/*
 * Reads at most max_bytes from the start of a file; a shorter file gives all it has, and an error
 * midway discards what was read.
 */
#include <windows.h>

#include <algorithm>

#include "platform/file_reads.h"
#include "windows/win32_error_text.h"

namespace veltrox {

Result<std::string> read_file_start(const std::filesystem::path& path, size_t max_bytes) {
    // Full sharing, so reading never stands in the way of a program writing or replacing the file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(win32_error_text());
    std::string bytes;
    char buffer[64 * 1024];
    DWORD error = ERROR_SUCCESS;
    while (bytes.size() < max_bytes) {
        DWORD got = 0;
        // With a limit of 100000 the first read asks for 65536 bytes and the second for 34464, so
        // the limit is never passed.
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, max_bytes - bytes.size()));
        if (!ReadFile(file, buffer, wanted, &got, nullptr)) {
            // Saved now, since CloseHandle may change the last error.
            error = GetLastError();
            break;
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    if (error != ERROR_SUCCESS) return fail(win32_error_text(error));
    return bytes;
}

}  // namespace veltrox
