#include "linux/x11_window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib's macro would hide our Status type.
#undef Status

#include <algorithm>
#include <cmath>

#include "linux/gdk_window_geometry.h"
#include "linux/grab_retry.h"
#include "linux/window_drag.h"
#include "linux/x11_wm_message.h"

namespace veltrox {

namespace {

constexpr const char* kLabelProperty = "_VELTROX_LABEL";

GdkWindow* gdk_of(GtkWindow* window) { return gtk_widget_get_window(GTK_WIDGET(window)); }

void put_label(GdkWindow* gdk, const std::string& label) {
    gdk_property_change(gdk, gdk_atom_intern_static_string(kLabelProperty),
                        gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(label.data()), static_cast<gint>(label.size()));
}

}  // namespace

GtkWindow* X11WindowSystem::make_window(const std::string& label, const WindowAttributes& attributes) {
    // Monitor-covering windows bypass the window manager: exact placement, above panels.
    GtkWidget* widget = gtk_window_new(attributes.covers_monitor ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, attributes.title.empty() ? "veltrox" : attributes.title.c_str());
    gtk_window_set_decorated(window, !attributes.frameless);
    gtk_window_set_keep_above(window, attributes.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, attributes.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, attributes.skip_taskbar);
    gtk_window_set_focus_on_map(window, attributes.takes_focus_on_show);
    if (attributes.transparent) use_alpha_if_composited(widget);
    states_[window] = State{attributes.covers_monitor};

    // Realized from the start, hidden or not, so the label is on the X window at once.
    gtk_widget_realize(widget);
    put_label(gdk_of(window), label);
    int factor = scale(window);
    gtk_window_set_default_size(window, logical(attributes.size.w, factor), logical(attributes.size.h, factor));
    if (!attributes.resizable) gtk_window_set_resizable(window, FALSE);
    if (attributes.covers_monitor)
        gtk_window_resize(window, logical(attributes.size.w, factor), logical(attributes.size.h, factor));

    // Under the window manager an input shape counts only once the window is mapped:
    // set earlier, GTK drops it or the manager's frame still takes the clicks.
    g_signal_connect(widget, "map-event", G_CALLBACK(+[](GtkWidget* mapped, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<X11WindowSystem*>(self)->on_mapped(GTK_WINDOW(mapped));
                         return FALSE;
                     }),
                     this);
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer self) {
                         static_cast<X11WindowSystem*>(self)->states_.erase(GTK_WINDOW(gone));
                     }),
                     this);
    return window;
}

void X11WindowSystem::on_mapped(GtkWindow* window) {
    auto state = states_.find(window);
    if (state == states_.end()) return;
    apply_input_shape(window);
    if (state->second.activate_when_mapped) activate(window);
    apply_opacity(window);
}

int X11WindowSystem::scale(GtkWindow* window) { return window_scale(window); }

Point X11WindowSystem::root_origin() { return desktop_origin(); }

void X11WindowSystem::move(GtkWindow* window, Point at) {
    int factor = scale(window);
    Point origin = root_origin();
    gtk_window_move(window, (at.x + origin.x) / factor, (at.y + origin.y) / factor);
}

Point X11WindowSystem::position(GtkWindow* window) {
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    int factor = scale(window);
    Point origin = root_origin();
    return Point{x * factor - origin.x, y * factor - origin.y};
}

void X11WindowSystem::resize(GtkWindow* window, Size size, bool user_resizable) {
    resize_window(window, size, user_resizable);
}

Size X11WindowSystem::size(GtkWindow* window) { return window_size(window); }

Result<std::vector<Monitor>> X11WindowSystem::monitors() { return toolkit_monitors(desktop_origin()); }

void X11WindowSystem::attach_view(GtkWindow* window, GtkWidget* view, const WindowAttributes& attributes) {
    if (attributes.drags_window) let_view_drag_window(window, view);
}

void X11WindowSystem::park(GtkWindow* window, const Rect& shown_at) {
    const Size size{shown_at.w, shown_at.h};
    // From the size asked for, not the current one: a resize may still be pending,
    // and a parked window must stay wholly off the screen, or it is seen and grabbed.
    int factor = scale(window);
    gtk_window_move(window, -static_cast<int>(size.w) / factor - 64, -static_cast<int>(size.h) / factor - 64);
    if (GdkWindow* gdk = gdk_of(window)) {
        release_input();
        give_back_focus(gdk);
    }
}

void X11WindowSystem::unpark(GtkWindow* window, Point at) {
    move(window, at);
    gdk_window_raise(gdk_of(window));
}

void X11WindowSystem::show(GtkWindow* window, bool activate_it) {
    states_[window].activate_when_mapped = activate_it;
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) activate(window);
    gtk_widget_show(GTK_WIDGET(window));
}

void X11WindowSystem::activate(GtkWindow* window) {
    states_[window].activate_when_mapped = false;
    GdkWindow* gdk = gdk_of(window);
    if (!gdk) return;
    // Asked for as the user's own request: the window appears because of a key the user just
    // pressed (a pin after Ctrl+T), and the window manager would keep the focus elsewhere for
    // an application's request while another program's window has it.
    send_wm_message(gdk, "_NET_ACTIVE_WINDOW", {2, static_cast<long>(gdk_x11_get_server_time(gdk)), 0, 0, 0});
}

Status X11WindowSystem::focus(GtkWindow* window) {
    GdkWindow* gdk = gdk_of(window);
    if (!gdk) return fail("보이지 않는 창에는 포커스를 줄 수 없습니다");
    if (states_[window].covers_monitor) return hold_keyboard(window);
    gdk_window_focus(gdk, gdk_x11_get_server_time(gdk));
    return {};
}

Status X11WindowSystem::hold_keyboard(GtkWindow* window) {
    // No window manager hands focus to these windows: take it, and hold the
    // keyboard so nothing behind the frozen screen receives keys.
    GdkWindow* gdk = gdk_of(window);
    Display* x = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
    Window focused = None;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    bool from_overlay = false;
    for (auto& [other, state] : states_) {
        GdkWindow* other_gdk = gdk_of(other);
        if (state.covers_monitor && other_gdk && GDK_WINDOW_XID(other_gdk) == focused) from_overlay = true;
    }
    if (!from_overlay) focus_before_overlay_ = focused;
    XSetInputFocus(x, GDK_WINDOW_XID(gdk), RevertToParent, CurrentTime);
    // Our own core grab (the frozen screen's, before the page was ready) makes the device grab below
    // fail; the focus is already here, so no key can slip elsewhere in between.
    XUngrabKeyboard(x, CurrentTime);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    const bool held = grab_with_retries([&] {
        return gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, nullptr, nullptr, nullptr, nullptr) ==
               GDK_GRAB_SUCCESS;
    });
    if (!held) return fail("키보드를 잡지 못했습니다");
    return {};
}

void X11WindowSystem::release_input() {
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default())) gdk_seat_ungrab(seat);
}

void X11WindowSystem::give_back_focus(GdkWindow* from) {
    // No window manager sees these windows take the focus, so none gives it back: left alone,
    // keys would go on reaching a window off the screen.
    GdkDisplay* display = gdk_window_get_display(from);
    Display* x = gdk_x11_display_get_xdisplay(display);
    Window focused = None;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    if (focused != GDK_WINDOW_XID(from)) return;
    Window back = focus_before_overlay_;
    focus_before_overlay_ = 0;
    // The window may have gone meanwhile; the pointer's window is the sound fallback.
    bool given = false;
    if (back != None && back != PointerRoot) {
        gdk_x11_display_error_trap_push(display);
        XSetInputFocus(x, back, RevertToPointerRoot, CurrentTime);
        given = gdk_x11_display_error_trap_pop(display) == 0;
    }
    if (!given) XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
}

void X11WindowSystem::set_click_through(GtkWindow* window, bool click_through) {
    states_[window].click_through = click_through;
    // A hidden window gets it when mapped again.
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) apply_input_shape(window);
}

void X11WindowSystem::apply_input_shape(GtkWindow* window) {
    GdkWindow* gdk = gdk_of(window);
    if (!gdk) return;
    if (states_[window].click_through) {
        cairo_region_t* nothing = cairo_region_create();
        gdk_window_input_shape_combine_region(gdk, nothing, 0, 0);
        cairo_region_destroy(nothing);
    } else {
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    }
}

void X11WindowSystem::set_opacity(GtkWindow* window, double opacity) {
    states_[window].opacity = opacity;
    apply_opacity(window);
}

void X11WindowSystem::apply_opacity(GtkWindow* gtk_window) {
    GdkWindow* gdk = gdk_of(gtk_window);
    if (!gdk) return;
    const double opacity = states_[gtk_window].opacity;
    // Compositing managers read the opacity from the top-level window, which for a managed window is
    // the manager's frame around ours; both carry it. A page drawing translucent pixels itself would
    // need an RGBA window, whose repaints pile up on the previous frame in the web view.
    GdkDisplay* display = gdk_window_get_display(gdk);
    Display* x = gdk_x11_display_get_xdisplay(display);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_WINDOW_OPACITY");
    unsigned long value = static_cast<unsigned long>(std::lround(opacity * 0xffffffffu));
    Window window = GDK_WINDOW_XID(gdk);
    gdk_x11_display_error_trap_push(display);
    while (window != None) {
        if (opacity >= 1.0)
            XDeleteProperty(x, window, property);
        else
            XChangeProperty(x, window, property, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        window = parent == root ? None : parent;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace veltrox
