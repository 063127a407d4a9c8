#include "linux/wayland_window_drag.h"

#include "linux/wayland_window_system.h"

namespace veltrox {

namespace {

struct MarginDrag {
    WaylandWindowSystem* system = nullptr;
    GtkWindow* window = nullptr;
    bool armed = false;
    bool moving = false;
    // Where the press was on the surface: the surface follows the pointer until it is there again.
    double press_x = 0, press_y = 0;
    guint32 time = 0;
};

bool past_threshold(GtkWidget* view, double from_x, double from_y, double x, double y) {
    return gtk_drag_check_threshold(view, static_cast<int>(from_x), static_cast<int>(from_y), static_cast<int>(x),
                                    static_cast<int>(y));
}

// These run before the web view's own handlers and never stop the event, so the page sees every press.
gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* drag = static_cast<MarginDrag*>(data);
    // A double-click's second press must not arm a move, so the page gets its dblclick.
    drag->armed = event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY;
    drag->moving = false;
    drag->press_x = event->x;
    drag->press_y = event->y;
    drag->time = event->time;
    return FALSE;
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* drag = static_cast<MarginDrag*>(data);
    if (!drag->armed || !(event->state & GDK_BUTTON1_MASK)) return FALSE;
    if (!drag->moving && !past_threshold(view, drag->press_x, drag->press_y, event->x, event->y)) return FALSE;
    drag->moving = true;
    drag->system->drag_by(drag->window, event->x - drag->press_x, event->y - drag->press_y);
    return FALSE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* drag = static_cast<MarginDrag*>(data);
    if (event->button == GDK_BUTTON_PRIMARY && drag->moving) drag->system->drag_ended(drag->window);
    drag->armed = false;
    drag->moving = false;
    return FALSE;
}

struct PendingMove {
    GtkWindow* window = nullptr;
    bool armed = false;
    double press_x = 0, press_y = 0, root_x = 0, root_y = 0;
    guint32 time = 0;
};

gboolean on_move_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* move = static_cast<PendingMove*>(data);
    move->armed = event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY;
    move->press_x = event->x;
    move->press_y = event->y;
    move->root_x = event->x_root;
    move->root_y = event->y_root;
    move->time = event->time;
    return FALSE;
}

gboolean on_move_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* move = static_cast<PendingMove*>(data);
    if (!move->armed || !(event->state & GDK_BUTTON1_MASK)) return FALSE;
    if (!past_threshold(view, move->press_x, move->press_y, event->x, event->y)) return FALSE;
    move->armed = false;
    // The compositor takes the pointer from here and ends the move at the release itself.
    gtk_window_begin_move_drag(move->window, GDK_BUTTON_PRIMARY, static_cast<gint>(move->root_x),
                               static_cast<gint>(move->root_y), move->time);
    return FALSE;
}

gboolean on_move_release(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<PendingMove*>(data)->armed = false;
    return FALSE;
}

template <typename State>
State* attach(GtkWidget* view, State* state) {
    g_object_set_data_full(G_OBJECT(view), "veltrox-pending-press", state,
                           [](gpointer data) { delete static_cast<State*>(data); });
    gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    return state;
}

}  // namespace

void let_view_drag_margins(WaylandWindowSystem& system, GtkWindow* window, GtkWidget* view) {
    auto* drag = attach(view, new MarginDrag{&system, window});
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), drag);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), drag);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), drag);
}

void let_view_start_move(GtkWindow* window, GtkWidget* view) {
    auto* move = attach(view, new PendingMove{window});
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_move_press), move);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_move_motion), move);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_move_release), move);
}

}  // namespace veltrox
