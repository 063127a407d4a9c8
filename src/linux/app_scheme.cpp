#include "linux/app_scheme.h"

#include <unistd.h>

#include <memory>

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>

#include "linux/shared_memory_delivery.h"
#include "linux/shared_memory_messages.h"

namespace veltrox {

namespace {

constexpr const char* kResourceRoot = "/dev/qorin/veltrox/pages/";

struct ResponseSpec {
    int status = 200;
    std::string content_type;
    GBytes* body = nullptr;  // owned
    HeaderList headers;
};

void finish(WebKitURISchemeRequest* request, ResponseSpec spec) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(spec.body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(spec.body)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(spec.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, spec.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // These headers replace the response's own, so the type goes in here too.
    soup_message_headers_set_content_type(headers, spec.content_type.c_str(), nullptr);
    soup_message_headers_append(headers, kNoStoreHeader, kNoStoreValue);
    for (const auto& [name, value] : spec.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(spec.body);
}

// Copies the text, so a temporary such as the result of `dump()` may be passed.
GBytes* text_bytes(const std::string& text) { return g_bytes_new(text.data(), text.size()); }

// Wraps the bytes without copying them. A heap-allocated shared_ptr travels with the GBytes and is
// deleted by its free function, so the data lives until WebKit drops the last reference. `bytes`
// must not be null.
GBytes* shared_bytes(std::shared_ptr<const Bytes> bytes) {
    auto* owner = new std::shared_ptr<const Bytes>(std::move(bytes));
    return g_bytes_new_with_free_func((*owner)->data(), (*owner)->size(),
                                      [](gpointer data) { delete static_cast<std::shared_ptr<const Bytes>*>(data); },
                                      owner);
}

void finish_error(WebKitURISchemeRequest* request, int status, const std::string& text) {
    finish(request, {status, "text/plain; charset=utf-8", text_bytes(text), {}});
}

// Maps an answer to HTTP: an error becomes 400 with its text, and `headers` are sent only with the
// two successful kinds.
void finish_answer(WebKitURISchemeRequest* request, Answer answer, HeaderList headers = {}) {
    switch (answer.kind) {
        case Answer::Kind::error: return finish_error(request, 400, answer.error);
        case Answer::Kind::bytes:
            return finish(request, {200, "application/octet-stream", shared_bytes(std::move(answer.bytes)),
                                    std::move(headers)});
        case Answer::Kind::json:
            return finish(request, {200, "application/json", text_bytes(answer.json.dump()), std::move(headers)});
    }
}

// Lets an oversized body be refused before any of it is read. A missing length counts as 0 and
// passes, which is why `read_body` also counts what arrives.
bool declared_too_large(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    return headers && soup_message_headers_get_content_length(headers) > static_cast<goffset>(kLargestBody);
}

Result<Bytes> read_body(WebKitURISchemeRequest* request) {
    if (declared_too_large(request)) return fail(body_too_large_text());
    Bytes body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    guint8 chunk[64 * 1024];
    bool fits = true;
    for (;;) {
        gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (n <= 0) break;
        fits = append_body(body, chunk, static_cast<size_t>(n));
        if (!fits) break;
    }
    g_object_unref(stream);
    if (!fits) return fail(body_too_large_text());
    return body;
}

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> headers;
    SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!soup_headers) return headers;
    soup_message_headers_foreach(
        soup_headers,
        [](const char* name, const char* value, gpointer data) {
            (*static_cast<std::map<std::string, std::string>*>(data))[lower_header_name(name)] = value;
        },
        &headers);
    return headers;
}

}  // namespace

AppScheme::AppScheme(const UiThread& ui, LabelOf label_of, FocusSelf focus_self, SetOpacity set_opacity)
    : ui_(ui), label_of_(std::move(label_of)), focus_self_(std::move(focus_self)),
      set_opacity_(std::move(set_opacity)) {}

void AppScheme::set_handlers(CommandSink commands, PageEventSink events) {
    commands_ = std::move(commands);
    events_ = std::move(events);
}

// The context keeps a bare pointer to this object, so the object must outlive any request the
// context can still deliver.
void AppScheme::register_on(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(
        context, kAppScheme,
        [](WebKitURISchemeRequest* request, gpointer self) { static_cast<AppScheme*>(self)->handle(request); },
        this, nullptr);
    // Registering the scheme as secure keeps its content from being treated as mixed content;
    // registering it for CORS lets page scripts send cross-origin requests to it.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

void AppScheme::handle(WebKitURISchemeRequest* request) {
    auto target = parse_scheme_uri(webkit_uri_scheme_request_get_uri(request));
    if (!target) return finish_error(request, 404, kNoSuchAddressText);
    if (target->endpoint == SchemeEndpoint::resource) return serve_resource(request, target->name);

    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto label = view ? label_of_(view) : std::nullopt;
    const char* view_uri = label ? webkit_web_view_get_uri(view) : nullptr;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SchemeCaller caller{label.has_value(), view_uri ? view_uri : "", method ? method : "", bool(commands_),
                        bool(events_)};
    if (auto refused = refuse_caller(*target, caller)) return finish_error(request, refused->status, refused->text);

    switch (target->endpoint) {
        case SchemeEndpoint::command: return handle_command(request, view, std::move(*label), target->name);
        case SchemeEndpoint::event: return handle_event(request, std::move(*label), target->name);
        case SchemeEndpoint::opacity: {
            auto body = read_body(request);
            if (!body) return finish_error(request, 413, body.error());
            auto opacity = opacity_argument(*body);
            if (!opacity) return finish_error(request, 400, opacity.error());
            auto set = set_opacity_(*label, *opacity);
            if (!set) return finish_error(request, 400, set.error());
            return finish_answer(request, Answer::null());
        }
        default: {
            auto focused = focus_self_(*label);
            if (!focused) return finish_error(request, 400, focused.error());
            return finish_answer(request, Answer::null());
        }
    }
}

void AppScheme::serve_resource(WebKitURISchemeRequest* request, const std::string& path) {
    if (!is_plain_resource_name(path)) return finish_error(request, 404, kNoSuchAddressText);
    std::string resource = kResourceRoot + path;
    GBytes* bytes = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return finish_error(request, 404, kNoSuchAddressText);
    finish(request, {200, content_type_for(path), bytes, resource_headers(path)});
}

void AppScheme::watch(WebKitWebView* view) {
    g_signal_connect(view, "user-message-received",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer self) -> gboolean {
                         return static_cast<AppScheme*>(self)->take_in_body(view, message);
                     }),
                     this);
}

bool AppScheme::take_in_body(WebKitWebView* view, WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), kBodyMessage) != 0) return false;
    auto answer = [message](const char* name) {
        webkit_user_message_send_reply(message, webkit_user_message_new(name, nullptr));
    };
    auto label = label_of_(view);
    GVariant* params = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!label || !is_document_uri(webkit_web_view_get_uri(view)) || !params ||
        !g_variant_is_of_type(params, G_VARIANT_TYPE("(st)")) || !fds || g_unix_fd_list_get_length(fds) != 1) {
        answer(kBodyRefusedReply);
        return true;
    }
    const char* id = nullptr;
    guint64 size = 0;
    g_variant_get(params, "(&st)", &id, &size);
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    auto body = fd >= 0 ? read_shared_memory(fd, size) : Result<Bytes>(fail(""));
    if (fd >= 0) ::close(fd);
    // A body too large is kept as its refusal, which the command naming it then answers.
    if (!body && size <= kLargestBody) {
        answer(kBodyRefusedReply);
        return true;
    }
    bodies_.keep(*label, id, std::move(body));
    answer(kBodyStoredReply);
    return true;
}

void AppScheme::handle_command(WebKitURISchemeRequest* request, WebKitWebView* view, std::string label,
                               std::string name) {
    auto headers = request_headers(request);
    auto body = read_body(request);
    if (auto sent_ahead = headers.find(kBodyAheadHeader); sent_ahead != headers.end()) {
        auto taken = bodies_.take(label, sent_ahead->second);
        if (!taken) return finish_error(request, 400, kBodyNotReceivedText);
        body = std::move(*taken);
    }
    if (!body) return finish_error(request, 413, body.error());
    std::string call_id = headers[kCallHeader];
    auto input = command_input(std::move(*body), std::move(headers));
    if (!input) return finish_error(request, 400, input.error());
    Call call{std::move(name), std::move(label), std::move(*input)};

    g_object_ref(request);
    g_object_ref(view);
    auto reply = [ui = &ui_, request, view, call_id](Answer answer) {
        auto release = [request, view] {
            g_object_unref(request);
            g_object_unref(view);
        };
        bool shared = answers_through_shared_memory(answer, call_id);
        auto fd = shared ? make_shared_memory(*answer.bytes) : Result<int>(fail(""));
        if (!fd) {
            ui->post([request, answer = std::move(answer), release]() mutable {
                finish_answer(request, std::move(answer));
                release();
            });
            return;
        }
        auto kept = std::make_shared<Answer>(std::move(answer));
        ui->post([request, view, call_id, fd = *fd, kept, release] {
            deliver_shared_memory(view, call_id, fd, kept->bytes->size(), [request, call_id, kept, release](bool ok) {
                if (ok)
                    finish_answer(request, Answer::null(), {{kSharedAnswerHeader, call_id}});
                else
                    finish_answer(request, std::move(*kept));  // the page has no extension: the slow way
                release();
            });
        });
    };
    commands_(std::move(call), std::move(reply));
}

void AppScheme::handle_event(WebKitURISchemeRequest* request, std::string label, std::string name) {
    auto body = read_body(request);
    if (!body) return finish_error(request, 413, body.error());
    auto payload = event_payload(*body);
    if (!payload) return finish_error(request, 400, payload.error());
    auto accepted = events_(label, name, *payload);
    if (!accepted) return finish_error(request, 400, accepted.error());
    finish_answer(request, Answer::null());
}

}  // namespace veltrox
