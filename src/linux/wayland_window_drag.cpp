#include "linux/wayland_window_drag.h"

#include "linux/wayland_window_system.h"

namespace veltrox {

namespace {

struct MarginDrag {
    WaylandWindowSystem* system = nullptr;
    GtkWindow* window = nullptr;
    bool armed = false;
    bool moving = false;
    // Where the press was on the surface: the surface follows until the pointer is there on it again.
    double press_x = 0, press_y = 0;
    double last_x = 0, last_y = 0;  // the pointer's last coordinates followed
    guint tick = 0;
};

bool past_threshold(GtkWidget* view, double from_x, double from_y, double x, double y) {
    return gtk_drag_check_threshold(view, static_cast<int>(from_x), static_cast<int>(from_y), static_cast<int>(x),
                                    static_cast<int>(y));
}

void end_drag(MarginDrag* drag) {
    if (drag->tick) gtk_widget_remove_tick_callback(GTK_WIDGET(drag->window), drag->tick);
    drag->tick = 0;
    if (drag->moving) drag->system->drag_ended(drag->window);
    drag->armed = false;
    drag->moving = false;
}

// The same coordinates come through the view, its window and the frame clock; each place is followed once.
void follow(MarginDrag* drag, double x, double y) {
    if (x == drag->last_x && y == drag->last_y) return;
    drag->last_x = x;
    drag->last_y = y;
    drag->system->drag_from_press(drag->window, x - drag->press_x, y - drag->press_y);
}

// While the button is down the compositor may give coordinates past the surface's edge, which the toolkit
// passes on as no event; its pointer state still has them, and the button's state.
gboolean follow_each_frame(GtkWidget* widget, GdkFrameClock*, gpointer data) {
    auto* drag = static_cast<MarginDrag*>(data);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return G_SOURCE_CONTINUE;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
    double x = 0, y = 0;
    GdkModifierType mask{};
    gdk_window_get_device_position_double(gdk, pointer, &x, &y, &mask);
    if (!(mask & GDK_BUTTON1_MASK)) {
        drag->tick = 0;
        end_drag(drag);
        return G_SOURCE_REMOVE;
    }
    follow(drag, x, y);
    return G_SOURCE_CONTINUE;
}

// These run before the web view's own handlers and never stop the event, so the page sees every press.
gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* drag = static_cast<MarginDrag*>(data);
    end_drag(drag);
    // A double-click's second press must not arm a move, so the page gets its dblclick.
    drag->armed = event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY;
    drag->press_x = drag->last_x = event->x;
    drag->press_y = drag->last_y = event->y;
    if (drag->armed) drag->system->drag_pressed(drag->window);
    return FALSE;
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* drag = static_cast<MarginDrag*>(data);
    if (!drag->armed || !(event->state & GDK_BUTTON1_MASK)) return FALSE;
    if (!drag->moving) {
        if (!past_threshold(view, drag->press_x, drag->press_y, event->x, event->y)) return FALSE;
        drag->moving = true;
        drag->tick = gtk_widget_add_tick_callback(GTK_WIDGET(drag->window), follow_each_frame, drag, nullptr);
    }
    follow(drag, event->x, event->y);
    return FALSE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* drag = static_cast<MarginDrag*>(data);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (drag->moving) follow(drag, event->x, event->y);
    end_drag(drag);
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
