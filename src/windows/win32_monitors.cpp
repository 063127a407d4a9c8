#include "windows/win32_monitors.h"

#include <windows.h>
#include <shellscalingapi.h>

#include "windows/wide_text.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

// The effective DPI over 96; else the device context's desktop-to-logical width ratio; else 1.
double monitor_scale(HMONITOR monitor) {
    UINT dpi_x = 0, dpi_y = 0;
    if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0)
        return static_cast<double>(dpi_x) / 96.0;
    if (HDC screen = GetDC(nullptr)) {
        const int desktop = GetDeviceCaps(screen, DESKTOPHORZRES);
        const int logical = GetDeviceCaps(screen, HORZRES);
        ReleaseDC(nullptr, screen);
        if (desktop > 0 && logical > 0) return static_cast<double>(desktop) / static_cast<double>(logical);
    }
    return 1.0;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<Win32Monitor>*>(data)->push_back(
        {Rect{r.left, r.top, static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)},
         monitor_scale(monitor), narrow(info.szDevice)});
    return TRUE;
}

}  // namespace

Result<std::vector<Win32Monitor>> enumerate_monitors() {
    std::vector<Win32Monitor> found;
    if (!EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&found)))
        return fail(win32_error_text("EnumDisplayMonitors"));
    return found;
}

}  // namespace veltrox
