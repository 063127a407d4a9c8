/*
 * Builds the WebKit views for the app's windows, all on one web context that is set up once with
 * the extension directory and the app's scheme. Each view gets its own content manager, which
 * tells the page its window label, and its own settings, and is then wired to signals that confine
 * navigation, report the end of the web process and hide the context menu. Developer tools, the
 * context menu and the inspector variables all hang on one environment variable.
 */
#include "linux/web_view_factory.h"

#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "linux/app_scheme.h"
#include "linux/shared_memory_messages.h"

namespace veltrox {

namespace {

// FALSE leaves the decision to WebKit's default; TRUE says it was made here. Responses pass
// because their navigation was already judged. A new-window request is ignored even for the app's
// own document, as only plain navigation reaches the address check.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only the app's own document may ever be shown, and never in a new window.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_document_uri(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "the web process crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "the web process ran out of memory";
        default: return "the web process was ended";
    }
}

// The script runs at document start, so the label is set before the page's own scripts look for
// it, and only in the top frame. The caller owns the returned manager.
WebKitUserContentManager* content_for(const std::string& label) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string label_script = "window.__veltroxLabel = " + js_string(label) + ";";
    WebKitUserScript* script =
        webkit_user_script_new(label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The manager holds its own reference to the script.
    webkit_user_script_unref(script);
    return content;
}

WebKitSettings* view_settings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, devtools_requested());
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    // Without compositing the view paints whole frames into one backing store, so
    // a window moved on screen shows its finished frame at once, never a blank one.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

}  // namespace

std::string js_string(const std::string& text) { return Json(text).dump(-1, ' ', true); }

// Unset, empty and "0" mean no; any other value means yes, even "false".
bool devtools_requested() {
    const char* value = std::getenv("VELTROX_DEVTOOLS");
    return value && *value && std::string_view(value) != "0";
}

// This changes the environment of the whole process, so processes started later do not inherit the
// variables either.
void withhold_inspector_servers() {
    if (devtools_requested()) return;
    for (const char* name : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) g_unsetenv(name);
}

WebViewFactory::WebViewFactory(const std::filesystem::path& extension_dir, AppScheme& scheme, ProcessEnded ended)
    : scheme_(scheme), ended_(std::move(ended)) {
    // The engine reads them when its first context is made.
    withhold_inspector_servers();
    context_ = webkit_web_context_new();
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The signal may fire after the constructor has returned, so the path lives on the heap and
    // belongs to the connection, whose destroy notify deletes it.
    auto* dir = new std::string(extension_dir.string());
    g_signal_connect_data(
        context_, "initialize-web-extensions",
        G_CALLBACK(+[](WebKitWebContext* context, gpointer data) {
            webkit_web_context_set_web_extensions_directory(context, static_cast<std::string*>(data)->c_str());
        }),
        dir, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
    scheme_.register_on(context_);
}

// Nothing waits for this: no reply callback is given, and the extension in the web process does
// the collecting.
void WebViewFactory::collect_garbage(WebKitWebView* view) {
    webkit_web_view_send_message_to_page(view, webkit_user_message_new(kCollectMessage, nullptr), nullptr, nullptr,
                                         nullptr);
}

// A related view takes its context from the view it is related to, so context_ is passed only when
// there is none. The result carries a floating reference, as new GTK widgets do, which the
// container it is put into takes over.
WebKitWebView* WebViewFactory::make(const std::string& label, WebKitWebView* related) {
    WebKitUserContentManager* content = content_for(label);
    WebKitSettings* settings = view_settings();
    // Related views share one web process; a process per view costs ~200 MB.
    auto* view = static_cast<GObject*>(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                           "user-content-manager", content, nullptr)
                            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                           "user-content-manager", content, nullptr));
    // The view keeps its own references to both objects; these drop the ones made here.
    g_object_unref(settings);
    g_object_unref(content);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    scheme_.watch(WEBKIT_WEB_VIEW(view));
    // The handler holds a bare pointer to this factory, so the factory must outlive the views it
    // makes.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                         static_cast<WebViewFactory*>(self)->ended_(termination_text(reason));
                     }),
                     this);
    // Returning TRUE tells WebKit the menu was dealt with, so none appears.
    if (!devtools_requested())
        g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                              WebKitHitTestResult*, gpointer) { return TRUE; }),
                         nullptr);
    return WEBKIT_WEB_VIEW(view);
}

}  // namespace veltrox
