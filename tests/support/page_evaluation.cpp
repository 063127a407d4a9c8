/*
 * Lets a test thread run script in a page and block until the answer comes. The call is posted to
 * the host, WebKit runs finish once the script has settled, and a promise on the heap carries the
 * text or error back to the waiting future.
 */
#include "support/page_evaluation.h"

#include <future>
#include <memory>

namespace veltrox {

namespace {

using Outcome = std::promise<Result<std::string>>;

// Takes ownership of the promise, so it is freed on both paths out.
void finish(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        outcome->set_value(fail(error ? error->message : "script failed"));
        if (error) g_error_free(error);
        return;
    }
    char* json = jsc_value_to_json(value, 0);
    // Where no JSON text comes back, the answer is the text null.
    outcome->set_value(std::string(json ? json : "null"));
    g_free(json);
    g_object_unref(value);
}

}  // namespace

Result<std::string> evaluate_in_page(GtkWindowHost& host, const std::string& label, const std::string& function_body) {
    auto* outcome = new Outcome();
    auto answer = outcome->get_future();
    host.post([&host, label, function_body, outcome] {
        auto view = host.web_view(label);
        if (!view) {
            outcome->set_value(fail(view.error()));
            delete outcome;
            return;
        }
        webkit_web_view_call_async_javascript_function(*view, function_body.c_str(), -1, nullptr, nullptr, nullptr,
                                                       nullptr, finish, outcome);
    });
    return answer.get();
}

}  // namespace veltrox
