#include "linux/gtk_window_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib's macro would hide our Status type.
#undef Status

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "linux/app_scheme.h"
#include "linux/grab_retry.h"
#include "linux/window_drag.h"

namespace veltrox {

namespace {

constexpr const char* kLabelProperty = "_VELTROX_LABEL";
constexpr const char* kNoWindowText = "창을 찾을 수 없습니다: ";
constexpr guint kTrimDelayMs = 300;

bool devtools_requested() {
    const char* value = std::getenv("VELTROX_DEVTOOLS");
    return value && *value && std::string_view(value) != "0";
}

// A JavaScript string literal; ASCII-only so no line separator can break it.
std::string js_string(const std::string& text) { return Json(text).dump(-1, ' ', true); }

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only the app's own document may ever be shown, and never in a new window.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_document_uri(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

GtkWindowHost::GtkWindowHost(std::filesystem::path extension_dir) {
    context_ = webkit_web_context_new();
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    auto* dir = new std::string(extension_dir.string());
    g_signal_connect_data(
        context_, "initialize-web-extensions",
        G_CALLBACK(+[](WebKitWebContext* context, gpointer data) {
            webkit_web_context_set_web_extensions_directory(context, static_cast<std::string*>(data)->c_str());
        }),
        dir, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
    scheme_ = std::make_unique<AppScheme>(
        ui_, [this](WebKitWebView* view) { return label_of(view); },
        [this](const std::string& label) { return focus(label); },
        [this](const std::string& label, double opacity) { return set_opacity(label, opacity); });
    scheme_->register_on(context_);
}

GtkWindowHost::~GtkWindowHost() {
    if (loop_) g_main_loop_unref(loop_);
}

void GtkWindowHost::set_page_handlers(CommandSink commands, PageEventSink events) {
    scheme_->set_handlers(std::move(commands), std::move(events));
}

void GtkWindowHost::set_pages_lost_handler(PagesLostSink handler) {
    ui_.call([&] { pages_lost_ = std::move(handler); });
}

void GtkWindowHost::on_web_process_ended(const std::string& reason) {
    if (recovering_) return;
    recovering_ = true;
    // Nothing may keep the screen frozen or the keys held for a page that is no longer there.
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default())) gdk_seat_ungrab(seat);
    for (auto& [label, w] : windows_)
        if (w.attributes.covers_monitor && !w.parked) park(w);
    if (pages_lost_) pages_lost_(reason);
    // Every view of the process says so; the rest of them arrive before this runs.
    g_idle_add(+[](gpointer self) -> gboolean {
        static_cast<GtkWindowHost*>(self)->recover_pages();
        return G_SOURCE_REMOVE;
    }, this);
}

void GtkWindowHost::recover_pages() {
    for (auto& [label, w] : windows_) webkit_web_view_load_uri(w.view, document_uri(w.query).c_str());
    recovering_ = false;
}

GtkWindowHost::HostWindow* GtkWindowHost::find(const std::string& label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : &found->second;
}

Result<GtkWindowHost::HostWindow*> GtkWindowHost::require(const std::string& label) {
    if (auto* w = find(label)) return w;
    return fail(kNoWindowText + label);
}

std::optional<std::string> GtkWindowHost::label_of(WebKitWebView* view) {
    for (auto& [label, w] : windows_)
        if (w.view == view) return label;
    return std::nullopt;
}

WebKitWebView* GtkWindowHost::make_view(const std::string& label) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string label_script = "window.__veltroxLabel = " + js_string(label) + ";";
    WebKitUserScript* script =
        webkit_user_script_new(label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, devtools_requested());
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // Without compositing the view paints whole frames into one backing store, so
    // a window moved on screen shows its finished frame at once, never a blank one.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // Related views share one web process; a process per view costs ~200 MB.
    WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second.view;
    auto* view = static_cast<GObject*>(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                           "user-content-manager", content, nullptr)
                            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                           "user-content-manager", content, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    scheme_->watch(WEBKIT_WEB_VIEW(view));
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                         const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "the web process crashed"
                                           : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                               ? "the web process ran out of memory"
                                               : "the web process was ended";
                         static_cast<GtkWindowHost*>(self)->on_web_process_ended(why);
                     }),
                     this);
    if (!devtools_requested())
        g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                              WebKitHitTestResult*, gpointer) { return TRUE; }),
                         nullptr);
    return WEBKIT_WEB_VIEW(view);
}

int GtkWindowHost::scale_of(HostWindow& w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    return gdk ? gdk_window_get_scale_factor(gdk) : gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
}

Point GtkWindowHost::root_origin() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
    if (!primary) return {};
    GdkRectangle area;
    gdk_monitor_get_geometry(primary, &area);
    int scale = gdk_monitor_get_scale_factor(primary);
    return {area.x * scale, area.y * scale};
}

void GtkWindowHost::move_physical(HostWindow& w, Point at) {
    int scale = scale_of(w);
    Point origin = root_origin();
    gtk_window_move(w.window, (at.x + origin.x) / scale, (at.y + origin.y) / scale);
}

void GtkWindowHost::apply_input_shape(HostWindow& w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gdk) return;
    if (w.ignores_mouse) {
        cairo_region_t* nothing = cairo_region_create();
        gdk_window_input_shape_combine_region(gdk, nothing, 0, 0);
        cairo_region_destroy(nothing);
    } else {
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
    }
}

void GtkWindowHost::park(HostWindow& w) {
    w.parked = true;
    trim_heap_soon();
    // From the size asked for, not the current one: a resize may still be pending,
    // and a parked window must stay wholly off the screen, or it is seen and grabbed.
    int scale = scale_of(w);
    gtk_window_move(w.window, -static_cast<int>(w.size.w) / scale - 64, -static_cast<int>(w.size.h) / scale - 64);
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
        if (seat) gdk_seat_ungrab(seat);
        give_back_focus(gdk);
    }
}

void GtkWindowHost::trim_heap_soon() {
    if (trim_pending_) return;
    trim_pending_ = true;
    // A capture's buffers are freed once its session has ended, a moment after the overlays park;
    // the allocator keeps freed memory for reuse unless asked to give it back.
    g_timeout_add(kTrimDelayMs, +[](gpointer self) -> gboolean {
        static_cast<GtkWindowHost*>(self)->trim_pending_ = false;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
    }, this);
}

void GtkWindowHost::activate(HostWindow& w) {
    w.activate_when_mapped = false;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gdk) return;
    // Asked for as the user's own request: the window appears because of a key the user just
    // pressed (a pin after Ctrl+T), and the window manager would keep the focus elsewhere for
    // an application's request while another program's window has it.
    GdkDisplay* display = gdk_window_get_display(gdk);
    Display* x = gdk_x11_display_get_xdisplay(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(gdk);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = static_cast<long>(gdk_x11_get_server_time(gdk));
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

Status GtkWindowHost::set_opacity(const std::string& label, double opacity) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        (*w)->opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
        apply_opacity(**w);
        return {};
    });
}

void GtkWindowHost::apply_opacity(HostWindow& w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gdk) return;
    // Compositing managers read the opacity from the top-level window, which for a managed window is
    // the manager's frame around ours; both carry it. A page drawing translucent pixels itself would
    // need an RGBA window, whose repaints pile up on the previous frame in the web view.
    GdkDisplay* display = gdk_window_get_display(gdk);
    Display* x = gdk_x11_display_get_xdisplay(display);
    Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_WINDOW_OPACITY");
    unsigned long value = static_cast<unsigned long>(std::lround(w.opacity * 0xffffffffu));
    Window window = GDK_WINDOW_XID(gdk);
    gdk_x11_display_error_trap_push(display);
    while (window != None) {
        if (w.opacity >= 1.0)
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

void GtkWindowHost::give_back_focus(GdkWindow* from) {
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

void GtkWindowHost::forget(GtkWindow* window) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->second.window == window) {
            windows_.erase(it);
            return;
        }
    }
}

Status GtkWindowHost::create_window(const std::string& label, const std::string& query,
                                    const WindowAttributes& attributes) {
    return ui_.call([&]() -> Status {
        if (find(label)) return fail("이미 있는 창입니다: " + label);
        // Monitor-covering windows bypass the window manager: exact placement, above panels.
        GtkWidget* window = gtk_window_new(attributes.covers_monitor ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
        GtkWindow* gtk_window = GTK_WINDOW(window);
        gtk_window_set_title(gtk_window, attributes.title.empty() ? "veltrox" : attributes.title.c_str());
        gtk_window_set_decorated(gtk_window, !attributes.frameless);
        gtk_window_set_keep_above(gtk_window, attributes.always_on_top);
        gtk_window_set_skip_taskbar_hint(gtk_window, attributes.skip_taskbar);
        gtk_window_set_skip_pager_hint(gtk_window, attributes.skip_taskbar);
        gtk_window_set_focus_on_map(gtk_window, attributes.takes_focus_on_show);
        // Without a compositing manager an alpha visual shows black where the page is
        // clear, so such windows stay opaque: a clear page is then seen over white.
        GdkScreen* screen = gtk_widget_get_screen(window);
        GdkVisual* rgba = attributes.transparent && gdk_screen_is_composited(screen)
                              ? gdk_screen_get_rgba_visual(screen)
                              : nullptr;
        if (rgba) {
            gtk_widget_set_visual(window, rgba);
            gtk_widget_set_app_paintable(window, TRUE);
        }

        WebKitWebView* view = make_view(label);
        if (attributes.transparent) {
            GdkRGBA background = rgba ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
            webkit_web_view_set_background_color(view, &background);
        }
        if (attributes.drags_window) let_view_drag_window(gtk_window, GTK_WIDGET(view));
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));

        windows_[label] = HostWindow{label, query, gtk_window, view, attributes, false, {}, attributes.size};
        HostWindow& w = windows_[label];

        // Realized from the start, hidden or not, so the label is on the X window at once.
        gtk_widget_realize(window);
        GdkWindow* gdk = gtk_widget_get_window(window);
        gdk_property_change(gdk, gdk_atom_intern_static_string(kLabelProperty),
                            gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(label.data()), static_cast<gint>(label.size()));
        int scale = scale_of(w);
        gtk_window_set_default_size(gtk_window, std::max(1, static_cast<int>(attributes.size.w) / scale),
                                    std::max(1, static_cast<int>(attributes.size.h) / scale));
        if (!attributes.resizable) gtk_window_set_resizable(gtk_window, FALSE);

        g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                             // The settings window is kept so the tray can show it again.
                             auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "veltrox-label"));
                             if (label && std::string_view(label) == "main") {
                                 gtk_widget_hide(widget);
                                 return TRUE;
                             }
                             return FALSE;
                         }),
                         nullptr);
        g_object_set_data_full(G_OBJECT(window), "veltrox-label", g_strdup(label.c_str()), g_free);
        // Under the window manager an input shape counts only once the window is mapped:
        // set earlier, GTK drops it or the manager's frame still takes the clicks.
        g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                             auto* host = static_cast<GtkWindowHost*>(self);
                             auto* label = g_object_get_data(G_OBJECT(widget), "veltrox-label");
                             auto* w = label ? host->find(static_cast<const char*>(label)) : nullptr;
                             if (w) host->apply_input_shape(*w);
                             if (w && w->activate_when_mapped) host->activate(*w);
                             if (w) host->apply_opacity(*w);
                             return FALSE;
                         }),
                         this);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                             static_cast<GtkWindowHost*>(self)->forget(GTK_WINDOW(widget));
                         }),
                         this);
        webkit_web_view_load_uri(view, document_uri(query).c_str());
        if (attributes.covers_monitor) {
            gtk_window_resize(gtk_window, std::max(1, static_cast<int>(attributes.size.w) / scale),
                              std::max(1, static_cast<int>(attributes.size.h) / scale));
            park(w);
            gtk_widget_show(window);
        }
        return {};
    });
}

bool GtkWindowHost::has_window(const std::string& label) {
    return ui_.call([&] { return find(label) != nullptr; });
}

std::vector<std::string> GtkWindowHost::list_windows() {
    return ui_.call([&] {
        std::vector<std::string> labels;
        for (auto& [label, w] : windows_) labels.push_back(label);
        return labels;
    });
}

Status GtkWindowHost::show(const std::string& label) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        if ((*w)->attributes.covers_monitor) {
            (*w)->parked = false;
            gtk_widget_show(GTK_WIDGET((*w)->view));
            move_physical(**w, (*w)->target);
            gdk_window_raise(gtk_widget_get_window(GTK_WIDGET((*w)->window)));
            return {};
        }
        HostWindow& shown = **w;
        shown.activate_when_mapped = shown.attributes.takes_focus_on_show;
        if (gtk_widget_get_mapped(GTK_WIDGET(shown.window))) activate(shown);
        gtk_widget_show(GTK_WIDGET(shown.window));
        return {};
    });
}

Status GtkWindowHost::hide(const std::string& label) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        if ((*w)->attributes.covers_monitor) {
            park(**w);
            return {};
        }
        gtk_widget_hide(GTK_WIDGET((*w)->window));
        return {};
    });
}

Status GtkWindowHost::set_resting(const std::string& label, bool resting) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        // A hidden view does not draw: one that never drew at its full size allocates no buffers for it.
        if ((*w)->attributes.covers_monitor && (*w)->parked) gtk_widget_set_visible(GTK_WIDGET((*w)->view), !resting);
        return {};
    });
}

Status GtkWindowHost::set_position(const std::string& label, Point at) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        (*w)->target = at;
        if (!(*w)->parked) move_physical(**w, at);
        return {};
    });
}

Status GtkWindowHost::set_size(const std::string& label, Size size) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        if (size.w == 0 || size.h == 0) return fail("창 크기는 0일 수 없습니다");
        int scale = scale_of(**w);
        int width = std::max(1, static_cast<int>(size.w) / scale);
        int height = std::max(1, static_cast<int>(size.h) / scale);
        GtkWindow* window = (*w)->window;
        if (!(*w)->attributes.resizable) {
            // The user cannot resize it, but the core can: pin the hints to the new size.
            GdkGeometry fixed{};
            fixed.min_width = fixed.max_width = width;
            fixed.min_height = fixed.max_height = height;
            gtk_window_set_resizable(window, TRUE);
            gtk_window_set_geometry_hints(window, nullptr, &fixed, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
        }
        gtk_window_resize(window, width, height);
        (*w)->size = size;
        if ((*w)->parked) park(**w);
        return {};
    });
}

Result<Point> GtkWindowHost::get_position(const std::string& label) {
    return ui_.call([&]() -> Result<Point> {
        auto w = require(label);
        if (!w) return fail(w.error());
        if ((*w)->attributes.covers_monitor) return (*w)->target;
        int x = 0, y = 0;
        gtk_window_get_position((*w)->window, &x, &y);
        int scale = scale_of(**w);
        Point origin = root_origin();
        return Point{x * scale - origin.x, y * scale - origin.y};
    });
}

Result<Size> GtkWindowHost::get_size(const std::string& label) {
    return ui_.call([&]() -> Result<Size> {
        auto w = require(label);
        if (!w) return fail(w.error());
        int width = 0, height = 0;
        gtk_window_get_size((*w)->window, &width, &height);
        int scale = scale_of(**w);
        return Size{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
    });
}

Result<double> GtkWindowHost::scale_factor(const std::string& label) {
    return ui_.call([&]() -> Result<double> {
        auto w = require(label);
        if (!w) return fail(w.error());
        return static_cast<double>(scale_of(**w));
    });
}

Status GtkWindowHost::focus(const std::string& label) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET((*w)->window));
        if (!gdk || !gtk_widget_get_visible(GTK_WIDGET((*w)->window)) || (*w)->parked)
            return fail("보이지 않는 창에는 포커스를 줄 수 없습니다: " + label);
        if ((*w)->attributes.covers_monitor) {
            // No window manager hands focus to these windows: take it, and hold the
            // keyboard so nothing behind the frozen screen receives keys.
            Display* x = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
            Window focused = None;
            int revert = 0;
            XGetInputFocus(x, &focused, &revert);
            bool from_overlay = false;
            for (auto& [other_label, other] : windows_) {
                GdkWindow* other_gdk = gtk_widget_get_window(GTK_WIDGET(other.window));
                if (other.attributes.covers_monitor && other_gdk && GDK_WINDOW_XID(other_gdk) == focused)
                    from_overlay = true;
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
            gtk_widget_grab_focus(GTK_WIDGET((*w)->view));
            if (!held) return fail("키보드를 잡지 못했습니다");
            return {};
        }
        gdk_window_focus(gdk, gdk_x11_get_server_time(gdk));
        gtk_widget_grab_focus(GTK_WIDGET((*w)->view));
        return {};
    });
}

Status GtkWindowHost::set_ignore_mouse(const std::string& label, bool ignore) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        (*w)->ignores_mouse = ignore;
        // A hidden window gets it when mapped again.
        if (gtk_widget_get_mapped(GTK_WIDGET((*w)->window))) apply_input_shape(**w);
        return {};
    });
}

void GtkWindowHost::close(const std::string& label) {
    ui_.post([this, label] {
        if (auto* w = find(label)) gtk_window_close(w->window);
    });
}

void GtkWindowHost::destroy(const std::string& label) {
    ui_.call([&] {
        if (auto* w = find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
    });
}

Result<std::vector<Monitor>> GtkWindowHost::monitors() {
    return ui_.call([&]() -> Result<std::vector<Monitor>> {
        GdkDisplay* display = gdk_display_get_default();
        int count = gdk_display_get_n_monitors(display);
        if (count <= 0) return fail("모니터가 없습니다");
        Point origin = root_origin();
        std::vector<Monitor> list;
        for (int i = 0; i < count; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle area;
            gdk_monitor_get_geometry(monitor, &area);
            int scale = gdk_monitor_get_scale_factor(monitor);
            const char* model = gdk_monitor_get_model(monitor);
            list.push_back(Monitor{Rect{area.x * scale - origin.x, area.y * scale - origin.y,
                                        static_cast<uint32_t>(area.width * scale),
                                        static_cast<uint32_t>(area.height * scale)},
                                   static_cast<double>(scale), model ? model : ""});
        }
        return list;
    });
}

void GtkWindowHost::emit(const std::string& event, const Json& payload) {
    std::string script = "window.__veltroxEvent && window.__veltroxEvent(" + js_string(event) + ", " +
                         payload.dump(-1, ' ', true) + ");";
    ui_.post([this, script] {
        for (auto& [label, w] : windows_)
            webkit_web_view_evaluate_javascript(w.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    });
}

void GtkWindowHost::post(std::function<void()> job) { ui_.post(std::move(job)); }

int GtkWindowHost::run() {
    if (!loop_) loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
    return exit_code_;
}

void GtkWindowHost::quit(int exit_code) {
    ui_.post([this, exit_code] {
        exit_code_ = exit_code;
        if (loop_) g_main_loop_quit(loop_);
    });
}

Result<std::string> GtkWindowHost::evaluate_in_page(const std::string& label, const std::string& function_body) {
    struct Outcome {
        std::promise<Result<std::string>> promise;
    };
    auto outcome = std::make_shared<Outcome>();
    auto answer = outcome->promise.get_future();
    ui_.post([this, label, function_body, outcome] {
        auto* w = find(label);
        if (!w) return outcome->promise.set_value(fail(kNoWindowText + label));
        auto* keep = new std::shared_ptr<Outcome>(outcome);
        webkit_web_view_call_async_javascript_function(
            w->view, function_body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Outcome>> keep(static_cast<std::shared_ptr<Outcome>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                         result, &error);
                if (!value) {
                    (*keep)->promise.set_value(fail(error ? error->message : "script failed"));
                    if (error) g_error_free(error);
                    return;
                }
                char* json = jsc_value_to_json(value, 0);
                (*keep)->promise.set_value(std::string(json ? json : "null"));
                g_free(json);
                g_object_unref(value);
            },
            keep);
    });
    return answer.get();
}

}  // namespace veltrox
