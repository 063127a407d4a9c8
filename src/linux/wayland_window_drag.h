#pragma once
#include <gtk/gtk.h>

namespace veltrox {

class WaylandWindowSystem;

// A primary-button press on `view` that moves past the drag threshold moves the top-layer `window` by its
// margins with the pointer; a press that stays put is left to the page.
void let_view_drag_margins(WaylandWindowSystem& system, GtkWindow* window, GtkWidget* view);
// The same for an ordinary window, which only the compositor can move: past the threshold it is handed over.
void let_view_start_move(GtkWindow* window, GtkWidget* view);

}  // namespace veltrox
