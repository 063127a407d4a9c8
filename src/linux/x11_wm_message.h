#pragma once
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <array>

namespace veltrox {

// A request about `window` sent to the window manager as a root client message (EWMH).
inline void send_wm_message(GdkWindow* window, const char* message, const std::array<long, 5>& data) {
    GdkDisplay* display = gdk_window_get_display(window);
    Display* x = gdk_x11_display_get_xdisplay(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(window);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, message);
    event.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace veltrox
