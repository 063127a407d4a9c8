#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <webkit2/webkit2.h>

#include "linux/ui_thread.h"
#include "platform/app_scheme_rules.h"
#include "platform/window_host.h"

namespace veltrox {

// The app's URI scheme: the bundled document, and the command and event
// endpoints, which answer only the app's own web views showing that document.
class AppScheme {
public:
    using LabelOf = std::function<std::optional<std::string>(WebKitWebView*)>;
    // The page service that gives the calling window the keyboard focus.
    using FocusSelf = std::function<Status(const std::string& label)>;
    // The page service that sets how opaque the calling window is, 0 to 1, where a compositor shows it.
    using SetOpacity = std::function<Status(const std::string& label, double opacity)>;

    AppScheme(const UiThread& ui, LabelOf label_of, FocusSelf focus_self, SetOpacity set_opacity);
    void set_handlers(CommandSink commands, PageEventSink events);
    void register_on(WebKitWebContext* context);
    // Takes in the large bodies the view's page sends ahead of the commands that name them.
    void watch(WebKitWebView* view);

private:
    void handle(WebKitURISchemeRequest* request);
    void serve_resource(WebKitURISchemeRequest* request, const std::string& path);
    void handle_command(WebKitURISchemeRequest* request, WebKitWebView* view, std::string label, std::string name);
    void handle_event(WebKitURISchemeRequest* request, std::string label, std::string name);
    bool take_in_body(WebKitWebView* view, WebKitUserMessage* message);

    const UiThread& ui_;
    LabelOf label_of_;
    FocusSelf focus_self_;
    SetOpacity set_opacity_;
    CommandSink commands_;
    PageEventSink events_;
    BodiesAhead<Result<Bytes>> bodies_;  // UI thread
};

}  // namespace veltrox
