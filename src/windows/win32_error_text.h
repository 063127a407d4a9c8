#pragma once
#include <windows.h>

#include <string>

#include "windows/wide_text.h"

namespace veltrox {

// The system's text for a Win32 error code, in the user's language, without the closing line break.
inline std::string win32_error_text(DWORD error = GetLastError()) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return "error " + std::to_string(error);
    std::wstring words(text, length);
    LocalFree(text);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ')) words.pop_back();
    return narrow(words);
}

// "<what>: <the system's text>", for failures where the call or file matters.
inline std::string win32_error_text(const char* what, DWORD error = GetLastError()) {
    return std::string(what) + ": " + win32_error_text(error);
}

}  // namespace veltrox
