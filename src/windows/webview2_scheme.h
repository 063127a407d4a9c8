#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/app_scheme_rules.h"
#include "platform/window_host.h"
#include "windows/webview2_com.h"
#include "windows/win32_ui_thread.h"

namespace veltrox {

// The app's scheme on WebView2: the bundled document from the program's resources, and the command,
// event and service endpoints, which answer only the app's own views showing that document. Large
// answers and bodies travel as shared buffers. Everything but the reply of a command runs on the UI thread.
class WebView2Scheme {
public:
    using LabelOf = std::function<std::optional<std::string>(ICoreWebView2*)>;
    using FocusSelf = std::function<Status(const std::string& label)>;
    using SetOpacity = std::function<Status(const std::string& label, double opacity)>;

    WebView2Scheme(const Win32UiThread& ui, LabelOf label_of, FocusSelf focus_self, SetOpacity set_opacity);
    void set_handlers(CommandSink commands, PageEventSink events);
    void set_environment(ComRef<ICoreWebView2Environment> environment) { environment_ = std::move(environment); }
    // Serves the scheme to `view` and takes in the large bodies its page sends ahead.
    void attach(ICoreWebView2* view);
    // Drops what a window's page sent ahead and never named.
    void forget(const std::string& label) { bodies_.forget(label); }

private:
    using SharedBody = Result<ComRef<ICoreWebView2SharedBuffer>>;

    HRESULT on_request(ICoreWebView2* view, ICoreWebView2WebResourceRequestedEventArgs* args);
    HRESULT on_message(ICoreWebView2* view, ICoreWebView2WebMessageReceivedEventArgs* args);
    void serve_resource(ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& name);
    // The event and the page services, which answer at once.
    Status serve_service(SchemeEndpoint endpoint, const std::string& label, const std::string& name, const Bytes& body);
    void handle_command(ComRef<ICoreWebView2> view, ComRef<ICoreWebView2WebResourceRequestedEventArgs> args,
                        std::string label, std::string name, Result<Bytes> body, std::map<std::string, std::string> headers);
    void respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status, const std::string& content_type,
                 const uint8_t* body, size_t size, const HeaderList& headers = {});
    void respond_error(ICoreWebView2WebResourceRequestedEventArgs* args, int status, const std::string& text);
    void respond_answer(ICoreWebView2WebResourceRequestedEventArgs* args, const Answer& answer,
                        const HeaderList& headers = {});
    bool post_shared_answer(ICoreWebView2* view, const std::string& call_id, const Bytes& bytes);

    const Win32UiThread& ui_;
    LabelOf label_of_;
    FocusSelf focus_self_;
    SetOpacity set_opacity_;
    CommandSink commands_;
    PageEventSink events_;
    ComRef<ICoreWebView2Environment> environment_;
    BodiesAhead<SharedBody> bodies_;
};

}  // namespace veltrox
