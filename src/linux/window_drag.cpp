#include "linux/window_drag.h"

namespace veltrox {

namespace {

struct PendingPress {
    GtkWindow* window = nullptr;
    bool armed = false;
    guint button = 0;
    double root_x = 0, root_y = 0;  // logical, as GTK hands them over
    guint32 time = 0;
};

// These run before the web view's own handlers and never stop the event, so the
// page sees every press; only the move itself takes the pointer away from it.
gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* press = static_cast<PendingPress*>(data);
    // A double-click's second press must not arm a move, so the page gets its dblclick.
    press->armed = event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY;
    press->button = event->button;
    press->root_x = event->x_root;
    press->root_y = event->y_root;
    press->time = event->time;
    return FALSE;
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* press = static_cast<PendingPress*>(data);
    if (!press->armed || !(event->state & GDK_BUTTON1_MASK)) return FALSE;
    if (!gtk_drag_check_threshold(view, static_cast<int>(press->root_x), static_cast<int>(press->root_y),
                                  static_cast<int>(event->x_root), static_cast<int>(event->y_root)))
        return FALSE;
    press->armed = false;
    // From where the press was, so the window follows the whole way the pointer went.
    gtk_window_begin_move_drag(press->window, static_cast<gint>(press->button), static_cast<gint>(press->root_x),
                               static_cast<gint>(press->root_y), press->time);
    return FALSE;
}

gboolean on_release(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<PendingPress*>(data)->armed = false;
    return FALSE;
}

}  // namespace

void let_view_drag_window(GtkWindow* window, GtkWidget* view) {
    auto* press = new PendingPress{window};
    g_object_set_data_full(G_OBJECT(view), "veltrox-pending-press", press,
                           [](gpointer data) { delete static_cast<PendingPress*>(data); });
    gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), press);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), press);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), press);
}

}  // namespace veltrox
