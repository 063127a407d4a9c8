#include "linux/window_drag.h"

#include <gdk/gdkx.h>

#include "linux/x11_wm_message.h"

namespace veltrox {

namespace {

constexpr long kMoveResizeCancel = 11;  // _NET_WM_MOVERESIZE_CANCEL
constexpr long kSourceApplication = 1;

struct PendingPress {
    GtkWindow* window = nullptr;
    bool armed = false;
    // Handed to the window manager, whose grab may come after the button is already up.
    bool handed_over = false;
    guint button = 0;
    double root_x = 0, root_y = 0;  // logical, as GTK hands them over
    int window_x = 0, window_y = 0;
    guint32 time = 0;
};

bool past_threshold(GtkWidget* view, const PendingPress& press, double root_x, double root_y) {
    return gtk_drag_check_threshold(view, static_cast<int>(press.root_x), static_cast<int>(press.root_y),
                                    static_cast<int>(root_x), static_cast<int>(root_y));
}

// Asks the server, not the queued events: a fast gesture's release may already be waiting behind this motion.
bool primary_still_down(GtkWidget* view) {
    GdkWindow* window = gtk_widget_get_window(view);
    if (!window) return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    GdkModifierType mask{};
    gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
}

void cancel_move(GtkWindow* window, const PendingPress& press) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk) return;
    send_wm_message(gdk, "_NET_WM_MOVERESIZE",
                    {0, 0, kMoveResizeCancel, static_cast<long>(press.button), kSourceApplication});
}

// Where the window manager's move would have left the window once the button came up here.
void move_by_gesture(const PendingPress& press, double root_x, double root_y) {
    gtk_window_move(press.window, press.window_x + static_cast<int>(root_x - press.root_x),
                    press.window_y + static_cast<int>(root_y - press.root_y));
}

// These run before the web view's own handlers and never stop the event, so the
// page sees every press; only the move itself takes the pointer away from it.
gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* press = static_cast<PendingPress*>(data);
    // A double-click's second press must not arm a move, so the page gets its dblclick.
    press->armed = event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY;
    press->handed_over = false;
    press->button = event->button;
    press->root_x = event->x_root;
    press->root_y = event->y_root;
    press->time = event->time;
    gtk_window_get_position(press->window, &press->window_x, &press->window_y);
    return FALSE;
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* press = static_cast<PendingPress*>(data);
    if (!press->armed || !(event->state & GDK_BUTTON1_MASK)) return FALSE;
    if (!past_threshold(view, *press, event->x_root, event->y_root)) return FALSE;
    // A move started now would outlive its button: the release that is already queued moves the window instead.
    if (!primary_still_down(view)) return FALSE;
    press->armed = false;
    press->handed_over = true;
    // From where the press was, so the window follows the whole way the pointer went.
    gtk_window_begin_move_drag(press->window, static_cast<gint>(press->button), static_cast<gint>(press->root_x),
                               static_cast<gint>(press->root_y), press->time);
    return FALSE;
}

gboolean on_release(GtkWidget* view, GdkEventButton* event, gpointer data) {
    auto* press = static_cast<PendingPress*>(data);
    if (event->button == press->button) {
        // The release reached the page, so the window manager never saw it and would go on moving.
        if (press->handed_over) cancel_move(press->window, *press);
        if (press->handed_over || (press->armed && past_threshold(view, *press, event->x_root, event->y_root)))
            move_by_gesture(*press, event->x_root, event->y_root);
    }
    press->armed = false;
    press->handed_over = false;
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
