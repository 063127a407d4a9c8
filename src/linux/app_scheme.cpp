#include "linux/app_scheme.h"

#include <unistd.h>

#include <cctype>
#include <memory>

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>

#include "linux/shared_memory_delivery.h"
#include "linux/shared_memory_messages.h"

namespace veltrox {

namespace {

constexpr std::string_view kOrigin = "veltrox://app/";
constexpr std::string_view kDocumentPath = "index.html";
constexpr const char* kResourceRoot = "/dev/qorin/veltrox/pages/";
// Starts from nothing allowed and opens what the page needs. `connect-src veltrox:` is what lets
// its script reach the command and event endpoints; inline code is allowed for styles but not for
// scripts.
constexpr const char* kDocumentPolicy =
    "default-src 'none'; script-src veltrox:; style-src veltrox: 'unsafe-inline'; img-src veltrox: blob: data:; "
    "connect-src veltrox:; font-src veltrox:; frame-src 'none'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ResponseSpec {
    int status = 200;
    std::string content_type;
    GBytes* body = nullptr;  // owned
    HeaderList headers;
};

// Takes over `spec.body`, which must not be null, and completes the request. The stream holds its
// own reference to the bytes, so ours can be dropped at the end; the header object is not freed
// here because the response takes ownership of it.
void finish(WebKitURISchemeRequest* request, ResponseSpec spec) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(spec.body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(spec.body)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(spec.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, spec.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // These headers replace the response's own, so the type goes in here too.
    soup_message_headers_set_content_type(headers, spec.content_type.c_str(), nullptr);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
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
    bool too_large = false;
    for (;;) {
        gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (n <= 0) break;
        // Tested before appending, so `body` never grows past the limit; a body of exactly
        // `kLargestBody` bytes is still accepted.
        too_large = body.size() + static_cast<size_t>(n) > kLargestBody;
        if (too_large) break;
        body.insert(body.end(), chunk, chunk + n);
    }
    g_object_unref(stream);
    if (too_large) return fail(body_too_large_text());
    return body;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Header names are case-insensitive in HTTP, so they are stored in lower case and must be looked
// up that way. If a name is repeated, the last value wins.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> headers;
    SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!soup_headers) return headers;
    soup_message_headers_foreach(
        soup_headers,
        [](const char* name, const char* value, gpointer data) {
            (*static_cast<std::map<std::string, std::string>*>(data))[lower(name)] = value;
        },
        &headers);
    return headers;
}

// Accepts a single file name, not a path: "app.js" passes, while "a/b.js", ".app", "a..js" and
// anything percent-encoded fail. This keeps a request inside `kResourceRoot`.
bool is_plain_resource_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return name.find("..") == std::string_view::npos;
}

// Suffixes are matched case-sensitively, so "a.PNG" is served as plain bytes.
std::string content_type_for(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".png")) return "image/png";
    return "application/octet-stream";
}

}  // namespace

std::string document_uri(const std::string& query) {
    std::string uri = std::string(kOrigin) + std::string(kDocumentPath);
    if (!query.empty()) uri += "?" + query;
    return uri;
}

bool is_document_uri(const char* uri) {
    if (!uri) return false;
    std::string_view text(uri);
    std::string document = std::string(kOrigin) + std::string(kDocumentPath);
    if (!text.starts_with(document)) return false;
    return text.size() == document.size() || text[document.size()] == '?' || text[document.size()] == '#';
}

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
    std::string_view uri(webkit_uri_scheme_request_get_uri(request));
    if (!uri.starts_with(kOrigin)) return finish_error(request, 404, "없는 주소입니다");
    std::string path(uri.substr(kOrigin.size()));
    // The query and fragment play no part in routing: "ipc/name?x=1" is handled as "ipc/name".
    if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);

    const bool is_command = path.starts_with("ipc/");
    const bool is_event = path.starts_with("event/");
    const bool is_focus = path == "service/focus";
    const bool is_opacity = path == "service/opacity";
    // Resources leave before the caller check, since the document has to be served before a view
    // can be showing it.
    if (!is_command && !is_event && !is_focus && !is_opacity) return serve_resource(request, path);

    // CORS does not stop a request from reaching us, so the caller is checked here.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto label = view ? label_of_(view) : std::nullopt;
    if (!label || !is_document_uri(webkit_web_view_get_uri(view)))
        return finish_error(request, 403, kForeignWindowText);
    if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0)
        return finish_error(request, 405, "명령은 POST로만 보낼 수 있습니다");

    // A page may load and call before anyone has said where its calls go; it is refused, not dropped.
    if ((is_command && !commands_) || (is_event && !events_))
        return finish_error(request, 503, "아직 명령을 받을 수 없습니다");
    // The number cut off is the length of the prefix, 4 for "ipc/" and 6 for "event/", leaving the
    // bare name.
    if (is_command) return handle_command(request, view, std::move(*label), path.substr(4));
    if (is_event) return handle_event(request, std::move(*label), path.substr(6));
    if (is_opacity) {
        auto body = read_body(request);
        if (!body) return finish_error(request, 413, body.error());
        Json args = Json::parse(body->begin(), body->end(), nullptr, false);
        // Malformed JSON yields a discarded value, which is not an object, so this one test covers
        // bad syntax, a wrong shape and a wrong type. `contains` comes first because indexing
        // would insert a missing key.
        if (!args.is_object() || !args.contains("opacity") || !args["opacity"].is_number())
            return finish_error(request, 400, "인자가 잘못되었습니다: opacity");
        auto set = set_opacity_(*label, args["opacity"].get<double>());
        if (!set) return finish_error(request, 400, set.error());
        return finish_answer(request, Answer::null());
    }
    auto focused = focus_self_(*label);
    if (!focused) return finish_error(request, 400, focused.error());
    finish_answer(request, Answer::null());
}

void AppScheme::serve_resource(WebKitURISchemeRequest* request, const std::string& path) {
    if (!is_plain_resource_name(path)) return finish_error(request, 404, "없는 주소입니다");
    std::string resource = kResourceRoot + path;
    GBytes* bytes = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return finish_error(request, 404, "없는 주소입니다");
    HeaderList headers;
    if (path == kDocumentPath) headers.emplace_back("Content-Security-Policy", kDocumentPolicy);
    // The looked-up bytes carry a reference that passes to `finish`, so they are not released
    // here.
    finish(request, {200, content_type_for(path), bytes, std::move(headers)});
}

void AppScheme::watch(WebKitWebView* view) {
    g_signal_connect(view, "user-message-received",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer self) -> gboolean {
                         return static_cast<AppScheme*>(self)->take_in_body(view, message);
                     }),
                     this);
}

bool AppScheme::take_in_body(WebKitWebView* view, WebKitUserMessage* message) {
    // Returning false leaves messages with other names to other handlers; once the name matches,
    // each path below sends a reply and returns true.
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
    // The type was checked above, as unpacking a variant of another type is an error. `id` points
    // into the message's parameters and is copied when the entry is stored.
    g_variant_get(params, "(&st)", &id, &size);
    // This call duplicates the descriptor, so the copy is ours to close whether or not the read
    // succeeds; the list keeps its own.
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    auto body = fd >= 0 ? read_shared_memory(fd, size) : Result<Bytes>(fail(""));
    if (fd >= 0) ::close(fd);
    // A body too large is kept as its refusal, which the command naming it then answers.
    if (!body && size <= kLargestBody) {
        answer(kBodyRefusedReply);
        return true;
    }
    // A page sends one ahead of each command; a few are kept, so bodies never named cannot pile up.
    constexpr size_t kKeptPerWindow = 4;
    auto& kept = bodies_[*label];
    // Drops the oldest entry to make room: with four bodies waiting, a fifth pushes out the first,
    // and a command naming that one is then answered 400.
    if (kept.size() == kKeptPerWindow) kept.pop_front();
    kept.emplace_back(id, std::move(body));
    answer(kBodyStoredReply);
    return true;
}

// The two layers mean different things: no value means nothing is stored under this id for this
// window, while a failed Result is a stored refusal. A found entry is removed, so it serves one
// command; if an id was stored twice, the older goes first.
std::optional<Result<Bytes>> AppScheme::take_body(const std::string& label, const std::string& id) {
    auto kept = bodies_.find(label);
    if (kept == bodies_.end()) return std::nullopt;
    for (auto it = kept->second.begin(); it != kept->second.end(); ++it) {
        if (it->first != id) continue;
        Result<Bytes> body = std::move(it->second);
        kept->second.erase(it);
        return body;
    }
    return std::nullopt;
}

void AppScheme::handle_command(WebKitURISchemeRequest* request, WebKitWebView* view, std::string label,
                               std::string name) {
    auto headers = request_headers(request);
    auto body = read_body(request);
    if (auto sent_ahead = headers.find("x-veltrox-body"); sent_ahead != headers.end()) {
        auto taken = take_body(label, sent_ahead->second);
        if (!taken) return finish_error(request, 400, "명령 내용을 받지 못했습니다");
        // The body sent ahead replaces whatever the request itself carried, including a failure to
        // read it.
        body = std::move(*taken);
    }
    if (!body) return finish_error(request, 413, body.error());
    Call call{std::move(name), std::move(label), Json()};
    auto content_type = headers["content-type"];
    // Matched as a prefix so that "application/json; charset=utf-8" counts as JSON. A missing type
    // reads as empty and takes the raw branch. An empty body declared as JSON is refused, unlike
    // in `handle_event`.
    if (content_type.starts_with("application/json")) {
        Json parsed = Json::parse(body->begin(), body->end(), nullptr, false);
        if (parsed.is_discarded()) return finish_error(request, 400, "인자가 잘못되었습니다: JSON을 읽을 수 없습니다");
        call.input = std::move(parsed);
    } else {
        call.input = RawBody{std::move(*body), headers};
    }
    std::string call_id = headers["x-veltrox-call"];

    // The answer may come after this method has returned, so both objects are held until `release`
    // runs. `reply` must therefore be called once: a second call would drop the references twice.
    g_object_ref(request);
    g_object_ref(view);
    auto reply = [ui = &ui_, request, view, call_id](Answer answer) {
        auto release = [request, view] {
            g_object_unref(request);
            g_object_unref(view);
        };
        bool shared = answer.kind == Answer::Kind::bytes && answer.allow_shared_memory && !call_id.empty() &&
                      answer.bytes->size() >= kSharedMemoryThreshold;
        // Created on the thread that calls `reply`; only the delivery and the finishing are posted
        // to the UI thread. Small answers, calls without an id and a failed creation all take the
        // ordinary route below.
        auto fd = shared ? make_shared_memory(*answer.bytes) : Result<int>(fail(""));
        if (!fd) {
            ui->post([request, answer = std::move(answer), release]() mutable {
                finish_answer(request, std::move(answer));
                release();
            });
            return;
        }
        // Shared because the bytes must survive until delivery reports back: if it fails, they are
        // still needed for the ordinary answer.
        auto kept = std::make_shared<Answer>(std::move(answer));
        ui->post([request, view, call_id, fd = *fd, kept, release] {
            deliver_shared_memory(view, call_id, fd, kept->bytes->size(), [request, call_id, kept, release](bool ok) {
                // On success the HTTP answer is just null, with a header naming the call whose
                // bytes went through shared memory.
                if (ok)
                    finish_answer(request, Answer::null(), {{"x-veltrox-shm", call_id}});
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
    // An empty body is a valid event with a null payload. The sink answers before this method
    // returns, so the request needs no extra reference.
    Json payload = body->empty() ? Json() : Json::parse(body->begin(), body->end(), nullptr, false);
    if (payload.is_discarded()) return finish_error(request, 400, "이벤트 내용을 읽을 수 없습니다");
    auto accepted = events_(label, name, payload);
    if (!accepted) return finish_error(request, 400, accepted.error());
    finish_answer(request, Answer::null());
}

}  // namespace veltrox
