#include "linux/gtk_window_host.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "linux/app_scheme.h"
#include "linux/web_view_factory.h"

namespace veltrox {

namespace {

constexpr const char* kNoWindowText = "창을 찾을 수 없습니다: ";
constexpr guint kReleaseDelayMs = 300;

// An RGBA visual on the screen is not enough; the window itself must be using it.
bool has_alpha(GtkWidget* window) {
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
    return rgba && gtk_widget_get_visual(window) == rgba;
}

// Answers a close request. TRUE stops GTK's default, which destroys the window; windows with other
// labels get FALSE, are destroyed and end up in forget.
gboolean keep_settings_window(GtkWidget* widget, GdkEvent*, gpointer) {
    // The settings window is kept so the tray can show it again.
    auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "veltrox-label"));
    if (!label || std::string_view(label) != "main") return FALSE;
    gtk_widget_hide(widget);
    return TRUE;
}

}  // namespace

GtkWindowHost::GtkWindowHost(std::filesystem::path extension_dir, std::unique_ptr<WindowSystem> window_system)
    : system_(std::move(window_system)) {
    // The scheme comes first because the view factory is given a reference to it. The member order
    // matters too: views_ is declared after scheme_ and so destroyed before it.
    scheme_ = std::make_unique<AppScheme>(
        ui_, [this](WebKitWebView* view) { return label_of(view); },
        [this](const std::string& label) { return focus(label); },
        [this](const std::string& label, double opacity) { return set_opacity(label, opacity); });
    views_ = std::make_unique<WebViewFactory>(extension_dir, *scheme_,
                                              [this](const std::string& reason) { on_web_process_ended(reason); });
}

GtkWindowHost::~GtkWindowHost() {
    if (loop_) g_main_loop_unref(loop_);
}

void GtkWindowHost::set_page_handlers(CommandSink commands, PageEventSink events) {
    scheme_->set_handlers(std::move(commands), std::move(events));
}

void GtkWindowHost::set_pages_lost_handler(PagesLostSink handler) {
    // Set on the UI thread because on_web_process_ended reads it there.
    ui_.call([&] { pages_lost_ = std::move(handler); });
}

void GtkWindowHost::on_web_process_ended(const std::string& reason) {
    // With three views, three reports arrive: the first does the work, and the others return here
    // until recover_pages clears the flag.
    if (recovering_) return;
    recovering_ = true;
    // Nothing may keep the screen frozen or the keys held for a page that is no longer there.
    system_->release_input();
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
    // Uses the query stored at creation, so each window gets back the page it was opened with.
    for (auto& [label, w] : windows_) webkit_web_view_load_uri(w.view, document_uri(w.query).c_str());
    recovering_ = false;
}

// The pointer leads into the map and holds until that window is forgotten; adding other windows
// does not move it. Null means an unknown label, which require turns into a failure.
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

Result<WebKitWebView*> GtkWindowHost::web_view(const std::string& label) {
    return ui_.call([&]() -> Result<WebKitWebView*> {
        auto w = require(label);
        if (!w) return fail(w.error());
        return (*w)->view;
    });
}

void GtkWindowHost::park(HostWindow& w) {
    w.parked = true;
    release_memory_soon();
    system_->park(w.window, Rect{w.target.x, w.target.y, w.size.w, w.size.h});
}

void GtkWindowHost::release_memory_soon() {
    // Overlays tend to park together: three of them within 20 ms share one timer and one trim.
    if (release_pending_) return;
    release_pending_ = true;
    // A capture's buffers are freed once its session has ended, a moment after the overlays park;
    // the allocator keeps freed memory for reuse unless asked to give it back, and the pages'
    // collector runs only when it sees fit.
    g_timeout_add(kReleaseDelayMs, +[](gpointer data) -> gboolean {
        auto* self = static_cast<GtkWindowHost*>(data);
        self->release_pending_ = false;
        malloc_trim(0);
        // Any one view will do, since the related views share a web process.
        if (!self->windows_.empty()) WebViewFactory::collect_garbage(self->windows_.begin()->second.view);
        return G_SOURCE_REMOVE;
    }, this);
}

Status GtkWindowHost::set_opacity(const std::string& label, double opacity) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        // 1.7 becomes 1 and -0.2 becomes 0. NaN would pass through clamp unchanged, so it is
        // caught before and means opaque, as infinities do.
        system_->set_opacity((*w)->window, std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0);
        return {};
    });
}

// Runs from the window's destroy signal, which knows only the widget, hence the search by pointer.
// Pointers from find to this entry dangle afterwards.
void GtkWindowHost::forget(GtkWindow* window) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->second.window == window) {
            windows_.erase(it);
            return;
        }
    }
}

GtkWindowHost::HostWindow& GtkWindowHost::add_window(const std::string& label, const std::string& query,
                                                     const WindowAttributes& attributes) {
    GtkWindow* window = system_->make_window(label, attributes);
    WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second.view;
    WebKitWebView* view = views_->make(label, related);
    if (attributes.transparent) {
        GdkRGBA background = has_alpha(GTK_WIDGET(window)) ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
        webkit_web_view_set_background_color(view, &background);
    }
    system_->attach_view(window, GTK_WIDGET(view), attributes);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    return windows_[label] = HostWindow{label, query, window, view, attributes, false, {}, attributes.size};
}

Status GtkWindowHost::create_window(const std::string& label, const std::string& query,
                                    const WindowAttributes& attributes) {
    return ui_.call([&]() -> Status {
        // A second window under the same label would overwrite the map entry while the first one
        // still existed.
        if (find(label)) return fail("이미 있는 창입니다: " + label);
        HostWindow& w = add_window(label, query, attributes);
        // The window owns this copy of the label and frees it with itself; keep_settings_window
        // reads it.
        g_object_set_data_full(G_OBJECT(w.window), "veltrox-label", g_strdup(label.c_str()), g_free);
        g_signal_connect(w.window, "delete-event", G_CALLBACK(keep_settings_window), nullptr);
        g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                             static_cast<GtkWindowHost*>(self)->forget(GTK_WINDOW(widget));
                         }),
                         this);
        webkit_web_view_load_uri(w.view, document_uri(query).c_str());
        // Parked before it is first shown, so that it does not flash up on the monitor. Other
        // windows stay hidden until show is called.
        if (attributes.covers_monitor) {
            park(w);
            gtk_widget_show(GTK_WIDGET(w.window));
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
        HostWindow& shown = **w;
        if (shown.attributes.covers_monitor) {
            shown.parked = false;
            // Undoes set_resting, before the window comes back on-screen; otherwise it could
            // arrive with its view still hidden.
            gtk_widget_show(GTK_WIDGET(shown.view));
            system_->unpark(shown.window, shown.target);
            return {};
        }
        system_->show(shown.window, shown.attributes.takes_focus_on_show);
        return {};
    });
}

Status GtkWindowHost::hide(const std::string& label) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        if ((*w)->attributes.covers_monitor) {
            // Stays mapped, so the page goes on rendering, unlike the plain hide below.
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
        if ((*w)->parked)
            park(**w);
        else
            system_->move((*w)->window, at);
        return {};
    });
}

Status GtkWindowHost::set_size(const std::string& label, Size size) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        // Checked before anything is stored or resized, so a refused call leaves the window as it
        // was.
        if (size.w == 0 || size.h == 0) return fail("창 크기는 0일 수 없습니다");
        system_->resize((*w)->window, size, (*w)->attributes.resizable);
        (*w)->size = size;
        // The off-screen placement is given the size, so it is worked out again for the new one.
        if ((*w)->parked) park(**w);
        return {};
    });
}

Result<Point> GtkWindowHost::get_position(const std::string& label) {
    return ui_.call([&]() -> Result<Point> {
        auto w = require(label);
        if (!w) return fail(w.error());
        // While parked the real position is off-screen, so these windows report the one they were
        // given, whether shown or not.
        if ((*w)->attributes.covers_monitor) return (*w)->target;
        return system_->position((*w)->window);
    });
}

Result<Size> GtkWindowHost::get_size(const std::string& label) {
    return ui_.call([&]() -> Result<Size> {
        auto w = require(label);
        if (!w) return fail(w.error());
        return system_->size((*w)->window);
    });
}

Result<double> GtkWindowHost::scale_factor(const std::string& label) {
    return ui_.call([&]() -> Result<double> {
        auto w = require(label);
        if (!w) return fail(w.error());
        return static_cast<double>(system_->scale((*w)->window));
    });
}

Status GtkWindowHost::focus(const std::string& label) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        GtkWidget* window = GTK_WIDGET((*w)->window);
        // Parked windows are tested separately because they stay mapped and GTK counts them as
        // visible.
        if (!gtk_widget_get_window(window) || !gtk_widget_get_visible(window) || (*w)->parked)
            return fail("보이지 않는 창에는 포커스를 줄 수 없습니다: " + label);
        Status focused = system_->focus((*w)->window);
        // Focus within the window is separate from focus between windows: the view must hold it
        // for keys to reach the page.
        gtk_widget_grab_focus(GTK_WIDGET((*w)->view));
        return focused;
    });
}

Status GtkWindowHost::set_ignore_mouse(const std::string& label, bool ignore) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        system_->set_click_through((*w)->window, ignore);
        return {};
    });
}

void GtkWindowHost::close(const std::string& label) {
    // Goes through delete-event, so keep_settings_window can turn the close into a hide.
    ui_.post([this, label] {
        if (auto* w = find(label)) gtk_window_close(w->window);
    });
}

void GtkWindowHost::destroy(const std::string& label) {
    ui_.call([&] {
        // Skips delete-event, so even the window labelled main really goes; its destroy signal
        // then removes the map entry. An unknown label does nothing.
        if (auto* w = find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
    });
}

Result<std::vector<Monitor>> GtkWindowHost::monitors() {
    return ui_.call([&] { return system_->monitors(); });
}

void GtkWindowHost::emit(const std::string& event, const Json& payload) {
    // The guard skips pages that have not defined the receiver yet; they miss the event. The
    // script is built before posting, so the payload need not outlive this call.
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
        // Stored before the loop is told to stop, because run returns it as soon as the loop ends.
        exit_code_ = exit_code;
        if (loop_) g_main_loop_quit(loop_);
    });
}

}  // namespace veltrox
