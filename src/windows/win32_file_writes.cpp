#include <windows.h>

#include <chrono>
#include <cstdint>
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

// No sharing: while its writer holds it, nobody can open, delete or rename the file, which is the
// lock that keeps a sweep of stale temporaries off it.
HANDLE create_file(const std::filesystem::path& path, DWORD disposition) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

uint64_t file_time_units(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A killed writer's handle closed with it, and its writes no longer refresh the file's time. The
// file is judged and deleted through one handle, so the name cannot change under the judgement.
bool remove_if_stale(const std::filesystem::path& path, uint64_t now) {
    // Opened as itself even when it is a link; a folder does not open without backup semantics.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    constexpr uint64_t kUnitsPerSecond = 10'000'000;  // FILETIME counts 100 ns
    BY_HANDLE_FILE_INFORMATION info{};
    bool removed = false;
    if (GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        now >= file_time_units(info.ftLastWriteTime) &&
        now - file_time_units(info.ftLastWriteTime) >=
            static_cast<uint64_t>(std::chrono::seconds(kStaleTempAge).count()) * kUnitsPerSecond) {
        FILE_DISPOSITION_INFO dispose{TRUE};
        removed = SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(file);
    return removed;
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

size_t remove_stale_temps(const std::filesystem::path& folder) {
    WIN32_FIND_DATAW found{};
    const std::filesystem::path listed = folder.empty() ? std::filesystem::path(L".") : folder;
    HANDLE listing = FindFirstFileExW((listed / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return 0;
    FILETIME now_time{};
    GetSystemTimeAsFileTime(&now_time);
    const uint64_t now = file_time_units(now_time);
    size_t removed = 0;
    do {
        if (is_fresh_temp_name(narrow(found.cFileName)) && remove_if_stale(listed / found.cFileName, now)) ++removed;
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    return removed;
}

Status rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The replacing flag is documented for files only; a folder moves without it.
    const DWORD attributes = GetFileAttributesW(from.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH | (folder ? 0 : MOVEFILE_REPLACE_EXISTING)))
        return fail(win32_error_text());
    return {};
}

Status replace_file_durably(const std::filesystem::path& path, std::span<const uint8_t> bytes, TempName temp_name) {
    if (temp_name == TempName::fresh) remove_stale_temps(path.parent_path());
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
    remove_stale_temps(folder);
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
