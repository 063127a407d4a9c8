#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

namespace veltrox {

// This program's own file, however long its path; empty if the system cannot say.
inline std::filesystem::path own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

}  // namespace veltrox
