#include "windows/webview2_window_host.h"

#include <algorithm>
#include <cmath>

#include "platform/app_scheme_rules.h"
#include "windows/webview2_environment.h"
#include "windows/webview2_loader.h"
#include "windows/webview2_scheme.h"
#include "windows/wide_text.h"

namespace veltrox {

namespace {

constexpr const char* kNoWindowText = "창을 찾을 수 없습니다: ";

bool devtools_requested() {
    wchar_t value[8];
    const DWORD length = GetEnvironmentVariableW(L"VELTROX_DEVTOOLS", value, 8);
    // Set, not empty and not "0"; a value too long for the buffer is none of those.
    return length >= 8 || (length > 0 && std::wstring_view(value, length) != L"0");
}

std::string js_string(const std::string& text) { return Json(text).dump(-1, ' ', true); }

const char* failure_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return "the browser process ended";
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return "the web process ended";
        default: return "a web process ended";
    }
}

// Settings every view gets: no browser chrome, keys and wheel left to the page, the inspector only on request.
void apply_settings(ICoreWebView2* view) {
    ComRef<ICoreWebView2Settings> settings;
    if (FAILED(view->get_Settings(settings.put()))) return;
    const BOOL devtools = devtools_requested();
    settings->put_AreDevToolsEnabled(devtools);
    settings->put_AreDefaultContextMenusEnabled(devtools);
    settings->put_IsStatusBarEnabled(FALSE);
    // Ctrl+wheel fades a pin; the view must not zoom on it.
    settings->put_IsZoomControlEnabled(FALSE);
    // Without this F5 or Ctrl+R would reload a page in the middle of a capture.
    if (auto keys = settings.as<ICoreWebView2Settings3>()) keys->put_AreBrowserAcceleratorKeysEnabled(devtools);
}

}  // namespace

WebView2WindowHost::WebView2WindowHost(Win32UiThread& ui) : ui_(ui) {
    ui_.call([this] {
        // WebView2 lives in a single-threaded apartment on the thread of its windows.
        com_ready_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        Win32WindowSystem::Events events;
        events.resized = [this](HWND window, Size) {
            if (auto* w = find(window)) fit_view(*w);
        };
        events.moved = [this](HWND window) {
            if (auto* w = find(window); w && w->controller) w->controller->NotifyParentWindowPositionChanged();
        };
        events.focused = [this](HWND window) {
            if (auto* w = find(window); w && w->controller)
                w->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        };
        events.destroyed = [this](HWND window) {
            auto* w = find(window);
            if (!w) return;
            if (w->controller) w->controller->Close();
            scheme_->forget(w->label);
            windows_.erase(w->label);
        };
        system_ = std::make_unique<Win32WindowSystem>(std::move(events));
        scheme_ = std::make_unique<WebView2Scheme>(
            ui_, [this](ICoreWebView2* view) { return label_of(view); },
            [this](const std::string& label) { return focus(label); },
            [this](const std::string& label, double opacity) { return set_opacity(label, opacity); });
        start_environment();
    });
}

WebView2WindowHost::~WebView2WindowHost() {
    ui_.call([this] {
        for (auto& [label, w] : windows_)
            if (w.controller) w.controller->Close();
        windows_.clear();
        system_.reset();
        environment_.reset();
        if (com_ready_) CoUninitialize();
    });
}

void WebView2WindowHost::start_environment() {
    auto loader = WebView2Loader::load_beside_program();
    auto folder = webview2_user_data_folder();
    if (!loader || !folder) {
        environment_error_ = !loader ? loader.error() : folder.error();
        return;
    }
    if (auto runtime = loader->runtime_version(); !runtime) {
        environment_error_ = runtime.error();
        return;
    }
    environment_pending_ = true;
    Status started = create_webview2_environment(*loader, *folder, [this](Result<ComRef<ICoreWebView2Environment>> made) {
        environment_pending_ = false;
        if (!made) {
            environment_error_ = made.error();
            return;
        }
        environment_ = std::move(*made);
        environment_error_.clear();
        scheme_->set_environment(environment_);
        for (auto& [label, w] : windows_)
            if (!w.controller) make_view(w);
    });
    if (!started) {
        environment_pending_ = false;
        environment_error_ = started.error();
    }
}

WebView2WindowHost::HostWindow* WebView2WindowHost::find(const std::string& label) {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : &found->second;
}

WebView2WindowHost::HostWindow* WebView2WindowHost::find(HWND window) {
    for (auto& [label, w] : windows_)
        if (w.window == window) return &w;
    return nullptr;
}

Result<WebView2WindowHost::HostWindow*> WebView2WindowHost::require(const std::string& label) {
    if (auto* w = find(label)) return w;
    return fail(kNoWindowText + label);
}

std::optional<std::string> WebView2WindowHost::label_of(ICoreWebView2* view) {
    for (auto& [label, w] : windows_)
        if (w.view.get() == view) return label;
    return std::nullopt;
}

void WebView2WindowHost::make_view(HostWindow& w) {
    const std::string label = w.label;
    environment_->CreateCoreWebView2Controller(
        w.window, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                               ICoreWebView2Controller*>(
                      [this, label](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                          if (SUCCEEDED(result) && controller) on_view_made(label, controller);
                          return S_OK;
                      })
                      .get());
}

void WebView2WindowHost::on_view_made(const std::string& label, ICoreWebView2Controller* made) {
    auto controller = ComRef<ICoreWebView2Controller>::share(made);
    HostWindow* w = find(label);
    // The window went while its view was being made.
    if (!w) {
        controller->Close();
        return;
    }
    ComRef<ICoreWebView2> view;
    if (FAILED(controller->get_CoreWebView2(view.put()))) {
        controller->Close();
        return;
    }
    w->controller = controller;
    w->view = view;
    apply_settings(view.get());
    if (w->attributes.transparent) {
        if (auto clear = controller.as<ICoreWebView2Controller2>()) clear->put_DefaultBackgroundColor({0, 255, 255, 255});
    }
    EventRegistrationToken token{};
    // Only the app's own document may ever be shown, and never in a new window.
    view->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                LPWSTR uri = nullptr;
                if (FAILED(args->get_Uri(&uri)) || !is_document_uri(narrow(take_co_string(uri)))) args->put_Cancel(TRUE);
                return S_OK;
            })
            .get(),
        &token);
    view->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                args->put_Handled(TRUE);
                return S_OK;
            })
            .get(),
        &token);
    view->add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) on_process_failed(kind);
                return S_OK;
            })
            .get(),
        &token);
    scheme_->attach(view.get());
    const std::wstring label_script = widen("window.__veltroxLabel = " + js_string(label) + ";");
    view->AddScriptToExecuteOnDocumentCreated(
        label_script.c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
            [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
            .get());
    fit_view(*w);
    load_page(*w);
}

void WebView2WindowHost::load_page(HostWindow& w) {
    if (w.view) w.view->Navigate(widen(document_uri(w.query)).c_str());
}

void WebView2WindowHost::fit_view(HostWindow& w) {
    if (!w.controller) return;
    RECT client{};
    GetClientRect(w.window, &client);
    w.controller->put_Bounds(client);
    // A resting overlay's view draws nothing until it is woken or shown.
    w.controller->put_IsVisible(!(w.parked && w.resting));
}

void WebView2WindowHost::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    const bool browser_gone = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (!browser_gone && kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return;  // they recover alone
    if (recovering_) return;
    recovering_ = true;
    // Nothing may keep the screen frozen or the keys held for a page that is no longer there.
    system_->release_input();
    for (auto& [label, w] : windows_)
        if (w.attributes.covers_monitor && !w.parked) park(w);
    if (pages_lost_) pages_lost_(failure_text(kind));
    // Every view says so; the rest of them arrive before this runs.
    ui_.post([this, browser_gone] { recover_pages(browser_gone); });
}

void WebView2WindowHost::recover_pages(bool browser_gone) {
    recovering_ = false;
    if (!browser_gone) {
        for (auto& [label, w] : windows_) load_page(w);
        return;
    }
    // The browser took every view with it: a new environment, then new views, each loading its page.
    for (auto& [label, w] : windows_) {
        if (w.controller) w.controller->Close();
        w.controller.reset();
        w.view.reset();
    }
    environment_.reset();
    start_environment();
}

void WebView2WindowHost::park(HostWindow& w) {
    w.parked = true;
    system_->park(w.window, w.size);
    fit_view(w);
}

Status WebView2WindowHost::set_opacity(const std::string& label, double opacity) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        system_->set_opacity((*w)->window, std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0);
        return {};
    });
}

void WebView2WindowHost::set_page_handlers(CommandSink commands, PageEventSink events) {
    scheme_->set_handlers(std::move(commands), std::move(events));
}

void WebView2WindowHost::set_pages_lost_handler(PagesLostSink handler) {
    ui_.call([&] { pages_lost_ = std::move(handler); });
}

Status WebView2WindowHost::create_window(const std::string& label, const std::string& query,
                                         const WindowAttributes& attributes) {
    return ui_.call([&]() -> Status {
        if (find(label)) return fail("이미 있는 창입니다: " + label);
        if (!environment_ && !environment_pending_) return fail(environment_error_);
        auto window = system_->make_window(label, attributes);
        if (!window) return fail(window.error());
        HostWindow& w = windows_[label] = HostWindow{label, query, *window, attributes, {}, {}, false, false, {},
                                                     attributes.size};
        if (environment_) make_view(w);
        if (attributes.covers_monitor) park(w);
        return {};
    });
}

bool WebView2WindowHost::has_window(const std::string& label) {
    return ui_.call([&] { return find(label) != nullptr; });
}

std::vector<std::string> WebView2WindowHost::list_windows() {
    return ui_.call([&] {
        std::vector<std::string> labels;
        for (auto& [label, w] : windows_) labels.push_back(label);
        return labels;
    });
}

Status WebView2WindowHost::show(const std::string& label) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        HostWindow& shown = **w;
        if (shown.attributes.covers_monitor) {
            shown.parked = false;
            fit_view(shown);
            system_->unpark(shown.window, shown.target);
            return {};
        }
        system_->show(shown.window, shown.attributes.takes_focus_on_show);
        return {};
    });
}

Status WebView2WindowHost::hide(const std::string& label) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        if ((*w)->attributes.covers_monitor) {
            park(**w);
            return {};
        }
        system_->hide((*w)->window);
        return {};
    });
}

Status WebView2WindowHost::set_resting(const std::string& label, bool resting) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        if (!(*w)->attributes.covers_monitor) return {};
        (*w)->resting = resting;
        fit_view(**w);
        return {};
    });
}

Status WebView2WindowHost::set_position(const std::string& label, Point at) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        (*w)->target = at;
        if (!(*w)->parked) system_->move((*w)->window, at);
        return {};
    });
}

Status WebView2WindowHost::set_size(const std::string& label, Size size) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        if (size.w == 0 || size.h == 0) return fail("창 크기는 0일 수 없습니다");
        (*w)->size = size;
        system_->resize((*w)->window, size);
        if ((*w)->parked) park(**w);
        return {};
    });
}

Result<Point> WebView2WindowHost::get_position(const std::string& label) {
    return ui_.call([&]() -> Result<Point> {
        auto w = require(label);
        if (!w) return fail(w.error());
        if ((*w)->attributes.covers_monitor) return (*w)->target;
        return system_->position((*w)->window);
    });
}

Result<Size> WebView2WindowHost::get_size(const std::string& label) {
    return ui_.call([&]() -> Result<Size> {
        auto w = require(label);
        if (!w) return fail(w.error());
        return system_->size((*w)->window);
    });
}

Result<double> WebView2WindowHost::scale_factor(const std::string& label) {
    return ui_.call([&]() -> Result<double> {
        auto w = require(label);
        if (!w) return fail(w.error());
        return system_->scale((*w)->window);
    });
}

Status WebView2WindowHost::focus(const std::string& label) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        if ((*w)->parked || !system_->is_shown((*w)->window))
            return fail("보이지 않는 창에는 포커스를 줄 수 없습니다: " + label);
        Status focused = system_->focus((*w)->window);
        if ((*w)->controller) (*w)->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return focused;
    });
}

Status WebView2WindowHost::set_ignore_mouse(const std::string& label, bool ignore) {
    return ui_.call([&]() -> Status {
        auto w = require(label);
        if (!w) return fail(w.error());
        system_->set_click_through((*w)->window, ignore);
        return {};
    });
}

void WebView2WindowHost::close(const std::string& label) {
    ui_.post([this, label] {
        if (auto* w = find(label)) PostMessageW(w->window, WM_CLOSE, 0, 0);
    });
}

void WebView2WindowHost::destroy(const std::string& label) {
    ui_.call([&] {
        if (auto* w = find(label)) system_->destroy(w->window);
    });
}

Result<std::vector<Monitor>> WebView2WindowHost::monitors() {
    return ui_.call([&] { return system_->monitors(); });
}

void WebView2WindowHost::emit(const std::string& event, const Json& payload) {
    const std::wstring script = widen("window.__veltroxEvent && window.__veltroxEvent(" + js_string(event) + ", " +
                                      payload.dump(-1, ' ', true) + ");");
    ui_.post([this, script] {
        for (auto& [label, w] : windows_) {
            if (!w.view) continue;
            w.view->ExecuteScript(script.c_str(), make_handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
                                                      [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; })
                                                      .get());
        }
    });
}

void WebView2WindowHost::post(std::function<void()> job) { ui_.post(std::move(job)); }

int WebView2WindowHost::run() { return ui_.run(); }

void WebView2WindowHost::quit(int exit_code) { ui_.quit(exit_code); }

}  // namespace veltrox
