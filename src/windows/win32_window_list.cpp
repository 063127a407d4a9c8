/*
 * Collects the screen rectangles of other programs' visible windows. EnumWindows hands each
 * top-level window to add_window, which asks kept whether it counts, measures it with frame_bounds
 * and appends it to the vector whose address travels in the LPARAM. The tests in kept end with the
 * costliest, which opens the owning process and reads version information from its executable.
 */
#include "windows/win32_window_list.h"

#include <windows.h>
#include <dwmapi.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrox {

namespace {

std::wstring class_name(HWND window) {
    wchar_t name[256];
    const int length = GetClassNameW(window, name, 256);
    // A failed call returns 0 and so gives an empty name, which kept rejects.
    return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

bool has_title(HWND window) { return GetWindowTextLengthW(window) > 0; }

bool cloaked(HWND window) {
    DWORD value = 0;
    // A failed query counts as not cloaked.
    return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &value, sizeof value)) && value != 0;
}

// The visible frame without the invisible resize borders; where DWM cannot tell (no composition),
// the window rectangle is that frame.
std::optional<RECT> frame_bounds(HWND window) {
    RECT bounds{};
    if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof bounds)))
        return bounds;
    if (GetWindowRect(window, &bounds)) return bounds;
    return std::nullopt;
}

// The application's name from its executable's version information; empty when it cannot be read.
std::wstring application_name(DWORD process_id) {
    // The limited right is enough for QueryFullProcessImageNameW and is granted for more processes
    // than full query access.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return {};
    wchar_t path[MAX_PATH * 2];
    // Goes in as the buffer's capacity in characters and comes out as the path's length.
    DWORD length = MAX_PATH * 2;
    const BOOL found = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    if (!found) return {};
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0) return {};
    std::vector<uint8_t> info(size);
    if (!GetFileVersionInfoW(path, 0, size, info.data())) return {};
    struct Translation {
        WORD language;
        WORD code_page;
    };
    Translation* translations = nullptr;
    UINT bytes = 0;
    // The size check makes sure that translations[0] exists before it is read below.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes) ||
        bytes < sizeof(Translation))
        return {};
    wchar_t key[64];
    // The key needs four hex digits for each half: language 0x0409 with code page 0x04b0 gives
    // \StringFileInfo\040904b0\FileDescription.
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translations[0].language,
             translations[0].code_page);
    wchar_t* name = nullptr;
    if (!VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&name), &bytes) || bytes == 0) return {};
    // The text lies inside info, so it must be copied into the returned string before info is
    // freed.
    return name;
}

bool kept(HWND window) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return false;
    const std::wstring name = class_name(window);
    if (name.empty()) return false;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // An untitled tool window is dropped, but the taskbar, Shell_TrayWnd, passes this test.
    if ((style & WS_EX_TOOLWINDOW) && !has_title(window) && name != L"Shell_TrayWnd") return false;
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    // Our own overlays and pins are never offered.
    if (process_id == GetCurrentProcessId()) return false;
    if (name == L"Button" || name == L"Progman") return false;
    if (cloaked(window)) return false;
    if (IsIconic(window)) return false;
    // An unreadable name comes back empty and matches neither name below, so such a window stays
    // in the list.
    const std::wstring application = application_name(process_id);
    if (application == L"Dock" || application == L"Window Server") return false;
    return true;
}

BOOL CALLBACK add_window(HWND window, LPARAM data) {
    // TRUE asks for the next window; FALSE would end the whole enumeration.
    if (!kept(window)) return TRUE;
    const std::optional<RECT> bounds = frame_bounds(window);
    // Past this test both differences are positive, so the casts to unsigned below cannot wrap.
    if (!bounds || bounds->right <= bounds->left || bounds->bottom <= bounds->top) return TRUE;
    reinterpret_cast<std::vector<Rect>*>(data)->push_back(
        {bounds->left, bounds->top, static_cast<uint32_t>(bounds->right - bounds->left),
         static_cast<uint32_t>(bounds->bottom - bounds->top)});
    return TRUE;
}

}  // namespace

std::vector<Rect> Win32WindowList::visible_windows() {
    std::vector<Rect> windows;
    // An enumeration failure gives what was found before it, usually nothing.
    if (!EnumWindows(add_window, reinterpret_cast<LPARAM>(&windows))) return {};
    return windows;
}

}  // namespace veltrox
