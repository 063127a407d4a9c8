#include <windows.h>

#include <cstdio>
#include <random>
#include <system_error>

#include "platform/file_writes.h"
#include "windows/wide_text.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

// Keeps a temporary name within the 255-unit limit whatever the final name's length.
constexpr size_t kTempNameStartUnits = 200;

struct OpenTemp {
    HANDLE file;
    std::filesystem::path path;
};

// The name's first units, not cut inside a surrogate pair.
std::wstring name_start(const std::wstring& name) {
    if (name.size() <= kTempNameStartUnits) return name;
    size_t end = kTempNameStartUnits;
    if (end > 0 && name[end] >= 0xDC00 && name[end] <= 0xDFFF) --end;
    return name.substr(0, end);
}

std::wstring random_hex() {
    // Only to keep names from meeting; CREATE_NEW is what makes a name ours.
    static std::random_device device;
    const unsigned long long value = (static_cast<unsigned long long>(device()) << 16) ^ device();
    wchar_t text[17];
    std::swprintf(text, 17, L"%012llx", value & 0xffffffffffffULL);
    return text;
}

HANDLE create_file(const std::filesystem::path& path, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// `.<name>.<random>.tmp`, created only if nothing is there, so no other file is ever touched.
Result<OpenTemp> create_fresh_temp(const std::filesystem::path& folder, const std::wstring& final_name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path = folder / (L"." + name_start(final_name) + L"." + random_hex() + L".tmp");
        HANDLE file = create_file(path, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE) return OpenTemp{file, std::move(path)};
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return fail(win32_error_text(error));
    }
    return fail(win32_error_text(ERROR_FILE_EXISTS));
}

Result<OpenTemp> open_temp_beside(const std::filesystem::path& path) {
    std::filesystem::path temp = path;
    temp += L".tmp";
    HANDLE file = create_file(temp, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return fail(win32_error_text());
    return OpenTemp{file, std::move(temp)};
}

DWORD write_all(HANDLE file, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
        bytes = bytes.subspan(written);
    }
    return ERROR_SUCCESS;
}

// Fills the temporary file and puts it on disk before any rename, or a crash could leave a name
// on a short file. A temporary file that failed is removed.
Result<std::filesystem::path> write_temp(Result<OpenTemp> temp, std::span<const uint8_t> bytes) {
    if (!temp) return fail(temp.error());
    DWORD error = write_all(temp->file, bytes);
    if (error == ERROR_SUCCESS && !FlushFileBuffers(temp->file)) error = GetLastError();
    if (!CloseHandle(temp->file) && error == ERROR_SUCCESS) error = GetLastError();
    if (error == ERROR_SUCCESS) return std::move(temp->path);
    DeleteFileW(temp->path.c_str());
    return fail(win32_error_text(error));
}

// Whether a failed no-replace move was refused because something holds the name: a folder of that
// name answers "access denied" rather than "exists".
bool name_taken(DWORD error, const std::filesystem::path& target) {
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return true;
    return error == ERROR_ACCESS_DENIED && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

Status create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) return {};
    // The library's own text is in the ANSI code page; the system's is turned into UTF-8 here.
    if (error.category() == std::system_category()) return fail(win32_error_text(static_cast<DWORD>(error.value())));
    return fail(error.message());
}

Status replace_file_durably(const std::filesystem::path& path, std::span<const uint8_t> bytes, TempName temp_name) {
    auto temp = write_temp(temp_name == TempName::beside ? open_temp_beside(path)
                                                         : create_fresh_temp(path.parent_path(), path.filename().wstring()),
                           bytes);
    if (!temp) return fail(temp.error());
    // Write-through: the rename is on disk when the call returns, as a folder sync makes it elsewhere.
    if (!MoveFileExW(temp->c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temp->c_str());
        return fail(win32_error_text(error));
    }
    return {};
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             const std::function<std::string(uint64_t n)>& name_for,
                                             std::span<const uint8_t> bytes) {
    auto temp = write_temp(create_fresh_temp(folder, widen(name_for(1))), bytes);
    if (!temp) return fail(temp.error());
    for (uint64_t n = 1;; ++n) {
        std::filesystem::path target = folder / widen(name_for(n));
        // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
        if (MoveFileExW(temp->c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return target;
        const DWORD error = GetLastError();
        if (name_taken(error, target)) continue;
        DeleteFileW(temp->c_str());
        return fail(win32_error_text(error));
    }
}

}  // namespace veltrox
