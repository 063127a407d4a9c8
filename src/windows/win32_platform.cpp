#include "windows/win32_platform.h"

#include "windows/gdi_grab.h"
#include "windows/own_executable.h"
#include "windows/webview2_window_host.h"
#include "windows/win32_autostart.h"
#include "windows/win32_clipboard.h"
#include "windows/win32_dialogs.h"
#include "windows/win32_hotkeys.h"
#include "windows/win32_input.h"
#include "windows/win32_known_folders.h"
#include "windows/win32_process_runner.h"
#include "windows/win32_tray.h"
#include "windows/win32_window_list.h"

namespace veltrox {

Platform make_windows_platform(Win32UiThread& ui, std::unique_ptr<InstanceChannel> instance) {
    Platform platform;
    platform.window_host = std::make_unique<WebView2WindowHost>(ui);
    platform.instance = std::move(instance);
    platform.screen_grab = std::make_unique<GdiScreenGrab>();
    platform.window_list = std::make_unique<Win32WindowList>();
    platform.input = std::make_unique<Win32Input>();
    platform.clipboard = std::make_unique<Win32Clipboard>(ui);
    platform.dialogs = std::make_unique<Win32Dialogs>(ui);
    platform.hotkeys = std::make_unique<Win32HotkeyRegistrar>(ui);
    platform.known_folders = std::make_unique<Win32KnownFolders>();
    platform.tray = std::make_unique<Win32Tray>(ui);
    platform.autostart =
        std::make_unique<Win32Autostart>(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, L"veltrox", own_executable());
    platform.process_runner = std::make_unique<Win32ProcessRunner>();
    return platform;
}

}  // namespace veltrox
