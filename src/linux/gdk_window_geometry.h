#pragma once
#include <vector>

#include <gtk/gtk.h>

#include "platform/window_host.h"

namespace veltrox {

// What every window system reads from the toolkit alike: physical sizes of a window, the monitors and
// the desktop's origin. Physical pixels are logical ones times the window's or monitor's scale.
int window_scale(GtkWindow* window);
int logical(uint32_t physical, int scale);
// `user_resizable` false pins the window's size hints to the new size.
void resize_window(GtkWindow* window, Size size, bool user_resizable);
Size window_size(GtkWindow* window);
// The physical position of the virtual desktop's (0, 0) on X11: the primary monitor's top-left, else the first's.
Point desktop_origin();
// The toolkit's monitors, placed so that `origin` is (0, 0): X11 counts from its primary monitor, Wayland from
// the compositor's own origin, as each grab does.
Result<std::vector<Monitor>> toolkit_monitors(Point origin);
// The toolkit's monitor at `index` of `toolkit_monitors`, or null.
GdkMonitor* toolkit_monitor(int index);
// Without a compositing manager an alpha visual shows black where the page is
// clear, so such windows stay opaque: a clear page is then seen over white.
void use_alpha_if_composited(GtkWidget* window);

}  // namespace veltrox
