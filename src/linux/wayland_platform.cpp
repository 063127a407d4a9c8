#include "linux/wayland_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "linux/gtk_window_host.h"
#include "linux/kwin_screenshot.h"
#include "linux/portal_global_shortcuts.h"
#include "linux/wayland_grab.h"
#include "linux/wayland_portal_screenshot.h"
#include "linux/wayland_screencopy.h"
#include "linux/gtk_clipboard.h"
#include "linux/sway_window_list.h"
#include "linux/wayland_clipboard_reader.h"
#include "linux/wayland_virtual_pointer.h"
#include "linux/wayland_window_system.h"

namespace veltrox {

namespace {

// VELTROX_WAYLAND_GRAB=portal, =screencopy or =kwin takes that path whatever is advertised.
std::string capture_path(const WaylandFeatures& features) {
    const char* forced = std::getenv("VELTROX_WAYLAND_GRAB");
    for (const char* path : {"portal", "screencopy", "kwin"})
        if (forced && std::string(forced) == path) return forced;
    if (features.screencopy) return "screencopy";
    // KWin's own interface asks nobody; the portal may ask the user.
    if (features.kwin_screenshot) return "kwin";
    if (features.portal_screenshot) return "portal";
    return "none";
}

std::unique_ptr<OutputReader> make_reader(const std::string& path) {
    if (path == "screencopy") return std::make_unique<ScreencopyReader>();
    if (path == "kwin") return std::make_unique<KWinScreenshotReader>();
    // With neither, the portal's own error tells the user why a capture fails.
    return std::make_unique<PortalScreenshotReader>();
}

}  // namespace

void add_wayland_backends(Platform& platform, const std::filesystem::path& webext_dir) {
    const WaylandFeatures features = probe_wayland_features();
    const std::string capture = capture_path(features);
    const std::string line = "Wayland: capture=" + capture +
                             " overlay=" + (features.layer_shell ? "layer-shell" : "fullscreen") +
                             " hotkeys=" + (features.portal_global_shortcuts ? "global-shortcuts" : "none") +
                             " pins=" + (features.layer_shell ? "layer-shell" : "normal-window") +
                             " scroll=" + (features.virtual_pointer ? "virtual-pointer" : "manual") + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    platform.screen_grab = std::make_unique<WaylandScreenGrab>(make_reader(capture));
    platform.window_list = std::make_unique<SwayWindowList>();
    // Without a shortcuts portal no client can hold a key: the user binds the command line instead.
    if (features.portal_global_shortcuts) platform.hotkeys = PortalGlobalShortcuts::connect();
    if (!platform.hotkeys) platform.desktop_binds_keys = true;
    platform.clipboard = std::make_unique<GtkClipboard>(std::make_unique<WaylandClipboardReader>());
    auto pointer = std::make_shared<PointerTrack>();
    // Without a virtual pointer it still reads where the app's windows saw the pointer; moves say why they fail.
    platform.input = std::make_unique<WaylandVirtualPointer>(pointer);
    platform.window_host = std::make_unique<GtkWindowHost>(webext_dir, std::make_unique<WaylandWindowSystem>(pointer));
}

}  // namespace veltrox
