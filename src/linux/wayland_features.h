#pragma once
#include <string>

namespace veltrox {

// What the compositor and the desktop portal offer, read once at start-up from the registry's globals
// and the portal's interfaces: never guessed from the desktop's name.
struct WaylandFeatures {
    bool screencopy = false;          // zwlr_screencopy_manager_v1
    bool image_copy_capture = false;  // ext_output_image_capture_source_manager_v1 (advertised only; not read yet)
    bool layer_shell = false;         // zwlr_layer_shell_v1
    bool virtual_pointer = false;     // zwlr_virtual_pointer_manager_v1
    bool kwin_screenshot = false;     // org.kde.KWin.ScreenShot2
    bool portal_screenshot = false;   // org.freedesktop.portal.Screenshot
    bool portal_global_shortcuts = false;  // org.freedesktop.portal.GlobalShortcuts
};

WaylandFeatures probe_wayland_features();

}  // namespace veltrox
