#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace veltrox {

class AppScheme;

// Removes the engine's inspector server variables from the environment, so no page is served for
// inspection over a socket, unless VELTROX_DEVTOOLS asks for the developer tools.
void withhold_inspector_servers();
bool devtools_requested();
// A JavaScript string literal; ASCII-only so no line separator can break it.
std::string js_string(const std::string& text);

// The web engine's side of the app's windows: one context whose views share one web process, show
// only the app's document, and say when that process has ended.
class WebViewFactory {
public:
    using ProcessEnded = std::function<void(const std::string& reason)>;

    // `extension_dir` holds the web-process extension that carries large answers and bodies.
    WebViewFactory(const std::filesystem::path& extension_dir, AppScheme& scheme, ProcessEnded ended);
    WebViewFactory(const WebViewFactory&) = delete;
    WebViewFactory& operator=(const WebViewFactory&) = delete;

    // A view for the window `label`; `related`, when given, shares its web process.
    WebKitWebView* make(const std::string& label, WebKitWebView* related);
    // Asks the view's web process to collect its pages' garbage now.
    static void collect_garbage(WebKitWebView* view);

private:
    WebKitWebContext* context_ = nullptr;
    AppScheme& scheme_;
    ProcessEnded ended_;
};

}  // namespace veltrox
