#include "linux/wayland_window_system.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <cmath>
#include <cstdlib>

#include "linux/gdk_window_geometry.h"
#include "linux/wayland_outputs.h"
#include "linux/wayland_window_drag.h"

namespace veltrox {

namespace {

GdkWindow* gdk_of(GtkWindow* window) { return gtk_widget_get_window(GTK_WIDGET(window)); }

bool contains_point(const Rect& r, Point p) {
    return p.x >= r.x && p.y >= r.y && int64_t{p.x} < int64_t{r.x} + r.w && int64_t{p.y} < int64_t{r.y} + r.h;
}

// The toolkit's monitors with their places read afresh from xdg-output: the toolkit takes a monitor's place from
// the output's own events too, which wlroots sends again at 0,0 on every output change. Both list the outputs
// in the order the compositor announced them.
Result<std::vector<Monitor>> layout_monitors() {
    auto listed = toolkit_monitors(Point{});
    if (!listed) return listed;
    auto connection = wl::Connection::open();
    if (!connection || (*connection)->outputs().size() != listed->size()) return listed;
    for (size_t i = 0; i < listed->size(); ++i) {
        const GrabMonitor place = (*connection)->monitor((*connection)->outputs()[i]);
        (*listed)[i].rect.x = place.x;
        (*listed)[i].rect.y = place.y;
    }
    return listed;
}

}  // namespace

void PointerTrack::seen_at(Point at) {
    std::lock_guard<std::mutex> held(mutex_);
    last_ = at;
}

std::optional<Point> PointerTrack::last() {
    std::lock_guard<std::mutex> held(mutex_);
    return last_;
}

WaylandWindowSystem::WaylandWindowSystem(std::shared_ptr<PointerTrack> pointer)
    : pointer_(std::move(pointer)), layered_(gtk_layer_is_supported()) {
    // Whatever started the app may have left a token for its first window; it is good for one use only.
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token && *token) {
        activation_token_ = token;
        unsetenv("XDG_ACTIVATION_TOKEN");
    }
}

void WaylandWindowSystem::set_activation_token(std::string token) { activation_token_ = std::move(token); }

WaylandWindowSystem::State* WaylandWindowSystem::state_of(GtkWindow* window) {
    auto found = states_.find(window);
    return found == states_.end() ? nullptr : &found->second;
}

GtkWindow* WaylandWindowSystem::make_window(const std::string& label, const WindowAttributes& attributes) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, attributes.title.empty() ? "veltrox" : attributes.title.c_str());
    gtk_window_set_decorated(window, !attributes.frameless);
    gtk_window_set_skip_taskbar_hint(window, attributes.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, attributes.skip_taskbar);
    gtk_window_set_focus_on_map(window, attributes.takes_focus_on_show);

    State state;
    state.kind = attributes.covers_monitor ? Kind::overlay : attributes.always_on_top ? Kind::tool : Kind::ordinary;
    state.layer = layered_ && state.kind != Kind::ordinary;
    if (state.layer) {
        gtk_layer_init_for_window(window);
        gtk_layer_set_namespace(window, ("veltrox-" + label).c_str());
        gtk_layer_set_layer(window, state.kind == Kind::overlay ? GTK_LAYER_SHELL_LAYER_OVERLAY : GTK_LAYER_SHELL_LAYER_TOP);
        // Placed against the output's own edges, never pushed aside by panels.
        gtk_layer_set_exclusive_zone(window, -1);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
        gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
        if (state.kind == Kind::overlay) {
            gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
            gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
        }
        gtk_layer_set_keyboard_mode(window, state.kind == Kind::overlay ? GTK_LAYER_SHELL_KEYBOARD_MODE_NONE
                                                                         : GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
    }
    // A parked overlay stays mapped with nothing drawn, which needs an alpha visual.
    if (attributes.transparent || state.kind == Kind::overlay) use_alpha_if_composited(widget);
    if (state.kind == Kind::overlay) g_signal_connect(widget, "draw", G_CALLBACK(draw_parked), this);
    states_[window] = state;

    gtk_widget_realize(widget);
    int factor = window_scale(window);
    if (state.layer && state.kind == Kind::tool)
        gtk_widget_set_size_request(widget, logical(attributes.size.w, factor), logical(attributes.size.h, factor));
    else
        gtk_window_set_default_size(window, logical(attributes.size.w, factor), logical(attributes.size.h, factor));
    if (!attributes.resizable) gtk_window_set_resizable(window, FALSE);

    // The compositor takes a surface's input region when it is mapped.
    g_signal_connect(widget, "map-event", G_CALLBACK(+[](GtkWidget* mapped, GdkEvent*, gpointer self) -> gboolean {
                         auto* system = static_cast<WaylandWindowSystem*>(self);
                         if (State* state = system->state_of(GTK_WINDOW(mapped))) {
                             state->committed = state->at;
                             system->apply_input_region(GTK_WINDOW(mapped), *state);
                         }
                         return FALSE;
                     }),
                     this);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(+[](GtkWidget* focused, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<WaylandWindowSystem*>(self)->on_focus_in(GTK_WINDOW(focused));
                         return FALSE;
                     }),
                     this);
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer self) {
                         static_cast<WaylandWindowSystem*>(self)->states_.erase(GTK_WINDOW(gone));
                     }),
                     this);
    return window;
}

// A parked overlay's page goes on drawing, so that a capture's first frame is ready before it is seen,
// but into nothing: what the view shows when it is shown again is only ever what it drew since.
gboolean WaylandWindowSystem::draw_parked(GtkWidget* widget, cairo_t* cr, gpointer self) {
    State* state = static_cast<WaylandWindowSystem*>(self)->state_of(GTK_WINDOW(widget));
    if (!state || !state->parked) return FALSE;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_push_group(cr);
    GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
    cairo_pattern_destroy(cairo_pop_group(cr));
    return TRUE;
}

int WaylandWindowSystem::scale(GtkWindow* window) { return window_scale(window); }

int WaylandWindowSystem::monitor_index_at(Point at) {
    auto list = cached_monitors();
    if (!list || list->empty()) return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if (contains_point((*list)[i].rect, at)) return static_cast<int>(i);
    // Off every output: the nearest one by its centre.
    size_t best = 0;
    double best_distance = INFINITY;
    for (size_t i = 0; i < list->size(); ++i) {
        const Rect& r = (*list)[i].rect;
        const double dx = r.x + r.w / 2.0 - at.x, dy = r.y + r.h / 2.0 - at.y;
        if (dx * dx + dy * dy < best_distance) {
            best_distance = dx * dx + dy * dy;
            best = i;
        }
    }
    return static_cast<int>(best);
}

void WaylandWindowSystem::place_layer(GtkWindow* window, State& state) {
    const Size size = window_size(window);
    const int index = monitor_index_at(state.kind == Kind::overlay
                                           ? state.at
                                           : Point{static_cast<int32_t>(state.at.x + size.w / 2),
                                                   static_cast<int32_t>(state.at.y + size.h / 2)});
    if (index < 0) return;
    if (index != state.monitor) {
        // Moving a surface to another output maps it anew there.
        gtk_layer_set_monitor(window, toolkit_monitor(index));
        state.monitor = index;
    }
    if (state.kind != Kind::overlay) apply_margins(window, state);
}

void WaylandWindowSystem::apply_margins(GtkWindow* window, const State& state) {
    auto list = cached_monitors();
    if (!list || state.monitor < 0 || static_cast<size_t>(state.monitor) >= list->size()) return;
    const Monitor& monitor = (*list)[static_cast<size_t>(state.monitor)];
    const double factor = monitor.scale > 0 ? monitor.scale : 1;
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT,
                         static_cast<int>(std::lround((state.at.x - monitor.rect.x) / factor)));
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP,
                         static_cast<int>(std::lround((state.at.y - monitor.rect.y) / factor)));
    // Committed at once, not with the next paint: the pointer's coordinates on the surface must change
    // with the place the app thinks it has.
    if (commit_now(window)) on_committed(window);
}

bool WaylandWindowSystem::commit_now(GtkWindow* window) {
    GdkWindow* gdk = gdk_of(window);
    if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
    wl_surface* surface = gdk_wayland_window_get_wl_surface(gdk);
    if (!surface) return false;
    wl_surface_commit(surface);
    wl_display_flush(gdk_wayland_display_get_wl_display(gdk_window_get_display(gdk)));
    return true;
}

void WaylandWindowSystem::move(GtkWindow* window, Point at) {
    State* state = state_of(window);
    if (!state) return;
    // Without layer-shell the compositor alone places windows: the place asked for is only remembered.
    state->at = at;
    if (state->layer) place_layer(window, *state);
}

Point WaylandWindowSystem::position(GtkWindow* window) {
    State* state = state_of(window);
    return state ? state->at : Point{};
}

void WaylandWindowSystem::resize(GtkWindow* window, Size size, bool user_resizable) {
    State* state = state_of(window);
    // An overlay is as large as its output through its anchors.
    if (state && state->layer && state->kind == Kind::overlay) return;
    if (state && state->layer) {
        // A layer surface takes its size from the size request alone; the resize makes it ask again.
        const int factor = window_scale(window);
        gtk_widget_set_size_request(GTK_WIDGET(window), logical(size.w, factor), logical(size.h, factor));
        gtk_window_resize(window, 1, 1);
        return;
    }
    resize_window(window, size, user_resizable);
}

Size WaylandWindowSystem::size(GtkWindow* window) { return window_size(window); }

Result<std::vector<Monitor>> WaylandWindowSystem::monitors() {
    auto list = layout_monitors();
    if (list) monitors_ = *list;
    return list;
}

Result<std::vector<Monitor>> WaylandWindowSystem::cached_monitors() {
    // Read again only when the toolkit's count changed: placing a dragged pin asks at every motion.
    if (monitors_.empty() || static_cast<int>(monitors_.size()) != gdk_display_get_n_monitors(gdk_display_get_default()))
        return monitors();
    return monitors_;
}

void WaylandWindowSystem::attach_view(GtkWindow* window, GtkWidget* view, const WindowAttributes& attributes) {
    State* state = state_of(window);
    if (!state) return;
    state->view = view;
    if (state->layer) {
        // Only over the app's own surfaces is the pointer's place known, and then only where they are placed.
        gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK);
        auto follow = +[](GtkWidget* widget, GdkEvent* event, gpointer data) -> gboolean {
            double x = 0, y = 0;
            if (gdk_event_get_coords(event, &x, &y)) {
                auto* window = GTK_WINDOW(g_object_get_data(G_OBJECT(widget), "veltrox-window"));
                static_cast<WaylandWindowSystem*>(data)->on_pointer(window, x, y);
            }
            return FALSE;
        };
        g_object_set_data(G_OBJECT(view), "veltrox-window", window);
        g_signal_connect_data(view, "motion-notify-event", G_CALLBACK(follow), this, nullptr, GConnectFlags(0));
        g_signal_connect_data(view, "enter-notify-event", G_CALLBACK(follow), this, nullptr, GConnectFlags(0));
    }
    if (!attributes.drags_window) return;
    if (state->layer) {
        let_view_drag_margins(*this, window, view);
    } else {
        let_view_start_move(window, view);
    }
}

void WaylandWindowSystem::on_pointer(GtkWindow* window, double x, double y) {
    State* state = state_of(window);
    if (!state || !state->layer || state->parked || !pointer_) return;
    const int factor = window_scale(window);
    pointer_->seen_at(Point{state->at.x + static_cast<int32_t>(std::lround(x * factor)),
                            state->at.y + static_cast<int32_t>(std::lround(y * factor))});
}

void WaylandWindowSystem::apply_input_region(GtkWindow* window, const State& state) {
    GdkWindow* gdk = gdk_of(window);
    if (!gdk) return;
    if (state.parked || state.click_through) {
        cairo_region_t* nothing = cairo_region_create();
        gdk_window_input_shape_combine_region(gdk, nothing, 0, 0);
        cairo_region_destroy(nothing);
    } else {
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    }
    // The toolkit hands the region over with its next paint.
    gtk_widget_queue_draw(GTK_WIDGET(window));
}

void WaylandWindowSystem::set_keyboard(GtkWindow* window, int mode) {
    if (gtk_layer_get_keyboard_mode(window) != static_cast<GtkLayerShellKeyboardMode>(mode))
        gtk_layer_set_keyboard_mode(window, static_cast<GtkLayerShellKeyboardMode>(mode));
}

void WaylandWindowSystem::park(GtkWindow* window, const Rect& shown_at) {
    State* state = state_of(window);
    if (!state) return;
    state->parked = true;
    state->at = {shown_at.x, shown_at.y};
    if (!state->layer) {
        // Without layer-shell a window cannot be kept out of sight: it is unmapped.
        gtk_widget_hide(GTK_WIDGET(window));
        return;
    }
    set_keyboard(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    place_layer(window, *state);
    apply_input_region(window, *state);
    gtk_widget_queue_draw(GTK_WIDGET(window));
}

void WaylandWindowSystem::unpark(GtkWindow* window, Point at) {
    State* state = state_of(window);
    if (!state) return;
    state->parked = false;
    state->at = at;
    if (!state->layer) {
        const int index = monitor_index_at(at);
        if (index >= 0) gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(GTK_WIDGET(window)), index);
        gtk_widget_show(GTK_WIDGET(window));
        return;
    }
    place_layer(window, *state);
    apply_input_region(window, *state);
    gtk_widget_queue_draw(GTK_WIDGET(window));
}

void WaylandWindowSystem::take_keyboard(GtkWindow* window, State& state) {
    // Held only until the compositor has handed it over; after that a click elsewhere takes it away as usual.
    state.focus_pending = true;
    set_keyboard(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
}

void WaylandWindowSystem::on_focus_in(GtkWindow* window) {
    State* state = state_of(window);
    if (!state || !state->focus_pending) return;
    state->focus_pending = false;
    set_keyboard(window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
}

void WaylandWindowSystem::show(GtkWindow* window, bool activate) {
    State* state = state_of(window);
    if (state && state->layer && activate) take_keyboard(window, *state);
    gtk_widget_show(GTK_WIDGET(window));
    if (state && !state->layer && activate) (void)focus(window);
}

Status WaylandWindowSystem::focus(GtkWindow* window) {
    State* state = state_of(window);
    if (!state || !gdk_of(window)) return fail("보이지 않는 창에는 포커스를 줄 수 없습니다");
    if (state->layer && state->kind == Kind::overlay) {
        // One overlay holds the keyboard at a time: the compositor would pick among several itself.
        for (auto& [other, other_state] : states_)
            if (other != window && other_state.layer && other_state.kind == Kind::overlay)
                set_keyboard(other, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        set_keyboard(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
        return {};
    }
    if (state->layer) {
        take_keyboard(window, *state);
        return {};
    }
    // The compositor lets a window take the focus only with a token from the user's own action.
    if (!activation_token_.empty()) {
        gtk_window_set_startup_id(window, activation_token_.c_str());
        activation_token_.clear();
    }
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    return {};
}

void WaylandWindowSystem::release_input() {
    for (auto& [window, state] : states_) {
        if (!state.layer) continue;
        if (state.kind == Kind::overlay)
            set_keyboard(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        else if (state.focus_pending)
            on_focus_in(window);
    }
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default())) gdk_seat_ungrab(seat);
}

void WaylandWindowSystem::set_opacity(GtkWindow* window, double opacity) {
    State* state = state_of(window);
    // The compositor knows no window opacity: the view is drawn translucent into the window's alpha.
    gtk_widget_set_opacity(state && state->view ? state->view : GTK_WIDGET(window), opacity);
}

void WaylandWindowSystem::set_click_through(GtkWindow* window, bool click_through) {
    State* state = state_of(window);
    if (!state) return;
    state->click_through = click_through;
    apply_input_region(window, *state);
}

void WaylandWindowSystem::drag_pressed(GtkWindow* window) {
    if (State* state = state_of(window)) state->pressed_at = state->committed;
}

void WaylandWindowSystem::drag_from_press(GtkWindow* window, double dx, double dy) {
    State* state = state_of(window);
    if (!state || !state->layer) return;
    const int factor = window_scale(window);
    const Point d{static_cast<int32_t>(std::lround(dx * factor)), static_cast<int32_t>(std::lround(dy * factor))};
    // While the button is down some compositors (sway) give the pointer relative to where the surface was at the
    // press, others relative to where it is now. The pointer moves a little between two events, so the reading
    // that keeps the surface nearer its place is the one the compositor meant.
    const Point from_press{state->pressed_at.x + d.x, state->pressed_at.y + d.y};
    const Point from_now{state->committed.x + d.x, state->committed.y + d.y};
    auto distance = [&](Point p) {
        return std::abs(int64_t{p.x} - state->committed.x) + std::abs(int64_t{p.y} - state->committed.y);
    };
    state->at = distance(from_press) <= distance(from_now) ? from_press : from_now;
    // Kept on its output while the button is down: a new output would map the surface anew mid-drag.
    apply_margins(window, *state);
}

void WaylandWindowSystem::on_committed(GtkWindow* window) {
    if (State* state = state_of(window)) state->committed = state->at;
}

void WaylandWindowSystem::drag_ended(GtkWindow* window) {
    State* state = state_of(window);
    if (state && state->layer) place_layer(window, *state);
}

}  // namespace veltrox
