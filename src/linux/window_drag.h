#pragma once
#include <gtk/gtk.h>

namespace veltrox {

// A primary-button press on `view` that moves past the drag threshold hands the
// window to the window manager's move; a press that stays put is left to the page.
void let_view_drag_window(GtkWindow* window, GtkWidget* view);

}  // namespace veltrox
