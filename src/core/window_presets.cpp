/*
 * Fills in the window attributes for each kind of window. The overlay, pin and scroll control
 * start from one shared base and then set what differs, while the main window is built on its own.
 * Fields not assigned here keep the defaults of WindowAttributes, so changing those defaults can
 * change these windows too.
 */
#include "core/window_presets.h"

namespace veltrox {

namespace {

// Overlays, pins and the scroll control: frameless, above every window, off the taskbar.
WindowAttributes tool_window() {
    WindowAttributes a;
    a.title = "veltrox";
    a.frameless = true;
    a.always_on_top = true;
    a.skip_taskbar = true;
    return a;
}

}  // namespace

WindowAttributes main_window_attributes() {
    WindowAttributes a;
    a.title = kMainTitle;
    a.size = kMainSize;
    a.frameless = false;
    a.always_on_top = false;
    a.skip_taskbar = false;
    a.shadow = true;
    return a;
}

WindowAttributes overlay_window_attributes() {
    WindowAttributes a = tool_window();
    a.resizable = false;
    a.shadow = false;
    a.transparent = false;
    a.covers_monitor = true;
    return a;
}

WindowAttributes pin_window_attributes() {
    WindowAttributes a = tool_window();
    a.resizable = true;
    a.shadow = true;
    a.transparent = true;
    // Pins ask for focus when shown; the scroll control explicitly does not.
    a.takes_focus_on_show = true;
    a.drags_window = true;
    return a;
}

WindowAttributes scroll_control_window_attributes(Size size) {
    WindowAttributes a = tool_window();
    a.size = size;
    a.resizable = false;
    a.shadow = true;
    a.transparent = false;
    a.takes_focus_on_show = false;
    a.excluded_from_capture = true;
    a.drags_window = true;
    return a;
}

}  // namespace veltrox
