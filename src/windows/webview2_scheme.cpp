#include "windows/webview2_scheme.h"

#include <shlwapi.h>

#include <cstring>

#include "windows/wide_text.h"
#include "windows/webview2_messages.h"
#include "windows/webview2_pages.h"

namespace veltrox {

namespace {

std::string view_source(ICoreWebView2* view) {
    LPWSTR uri = nullptr;
    if (FAILED(view->get_Source(&uri))) return {};
    return narrow(take_co_string(uri));
}

std::map<std::string, std::string> request_headers(ICoreWebView2WebResourceRequest* request) {
    std::map<std::string, std::string> headers;
    ComRef<ICoreWebView2HttpRequestHeaders> all;
    ComRef<ICoreWebView2HttpHeadersCollectionIterator> it;
    if (FAILED(request->get_Headers(all.put())) || FAILED(all->GetIterator(it.put()))) return headers;
    BOOL has = FALSE;
    while (SUCCEEDED(it->get_HasCurrentHeader(&has)) && has) {
        LPWSTR name = nullptr, value = nullptr;
        if (SUCCEEDED(it->GetCurrentHeader(&name, &value)))
            headers[lower_header_name(narrow(take_co_string(name)))] = narrow(take_co_string(value));
        if (FAILED(it->MoveNext(&has))) break;
    }
    return headers;
}

Result<Bytes> read_body(ICoreWebView2WebResourceRequest* request, const std::map<std::string, std::string>& headers) {
    if (auto length = headers.find("content-length"); length != headers.end()) {
        const unsigned long long declared = strtoull(length->second.c_str(), nullptr, 10);
        if (declared > kLargestBody) return fail(body_too_large_text());
    }
    Bytes body;
    ComRef<IStream> stream;
    if (FAILED(request->get_Content(stream.put())) || !stream) return body;
    uint8_t chunk[64 * 1024];
    for (;;) {
        ULONG n = 0;
        const HRESULT read = stream->Read(chunk, sizeof chunk, &n);
        if (FAILED(read) || n == 0) break;
        if (!append_body(body, chunk, n)) return fail(body_too_large_text());
        if (read == S_FALSE) break;
    }
    return body;
}

}  // namespace

WebView2Scheme::WebView2Scheme(const Win32UiThread& ui, LabelOf label_of, FocusSelf focus_self, SetOpacity set_opacity)
    : ui_(ui), label_of_(std::move(label_of)), focus_self_(std::move(focus_self)),
      set_opacity_(std::move(set_opacity)) {}

void WebView2Scheme::set_handlers(CommandSink commands, PageEventSink events) {
    ui_.call([&] {
        commands_ = std::move(commands);
        events_ = std::move(events);
    });
}

void WebView2Scheme::attach(ICoreWebView2* view) {
    const std::wstring filter = widen(std::string(kAppOrigin)) + L"*";
    view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    EventRegistrationToken token{};
    view->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                     ICoreWebView2WebResourceRequestedEventArgs*>(
            [this](ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) {
                return on_request(sender, args);
            })
            .get(),
        &token);
    view->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                     ICoreWebView2WebMessageReceivedEventArgs*>(
            [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                return on_message(sender, args);
            })
            .get(),
        &token);
}

void WebView2Scheme::respond(ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                             const std::string& content_type, const uint8_t* body, size_t size,
                             const HeaderList& headers) {
    if (!environment_) return;
    const std::string lines = response_header_lines(content_type, headers);
    ComRef<IStream> stream = ComRef<IStream>::adopt(SHCreateMemStream(body, static_cast<UINT>(size)));
    ComRef<ICoreWebView2WebResourceResponse> response;
    const std::wstring reason = status == 200 ? L"OK" : L"Error";
    if (SUCCEEDED(environment_->CreateWebResourceResponse(stream.get(), status, reason.c_str(), widen(lines).c_str(),
                                                          response.put())))
        args->put_Response(response.get());
}

void WebView2Scheme::respond_error(ICoreWebView2WebResourceRequestedEventArgs* args, int status,
                                   const std::string& text) {
    respond(args, status, "text/plain; charset=utf-8", reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void WebView2Scheme::respond_answer(ICoreWebView2WebResourceRequestedEventArgs* args, const Answer& answer,
                                    const HeaderList& headers) {
    switch (answer.kind) {
        case Answer::Kind::error: return respond_error(args, 400, answer.error);
        case Answer::Kind::bytes:
            return respond(args, 200, "application/octet-stream", answer.bytes->data(), answer.bytes->size(), headers);
        case Answer::Kind::json: {
            const std::string text = answer.json.dump();
            return respond(args, 200, "application/json", reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                           headers);
        }
    }
}

HRESULT WebView2Scheme::on_request(ICoreWebView2* view, ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put()))) return S_OK;
    LPWSTR raw_uri = nullptr;
    request->get_Uri(&raw_uri);
    auto target = parse_scheme_uri(narrow(take_co_string(raw_uri)));
    if (!target) {
        respond_error(args, 404, kNoSuchAddressText);
        return S_OK;
    }
    if (target->endpoint == SchemeEndpoint::resource) {
        serve_resource(args, target->name);
        return S_OK;
    }
    auto label = label_of_(view);
    LPWSTR raw_method = nullptr;
    request->get_Method(&raw_method);
    const std::string method = narrow(take_co_string(raw_method));
    const std::string source = label ? view_source(view) : std::string();
    SchemeCaller caller{label.has_value(), source, method, bool(commands_), bool(events_)};
    if (auto refused = refuse_caller(*target, caller)) {
        respond_error(args, refused->status, refused->text);
        return S_OK;
    }
    auto headers = request_headers(request.get());
    auto body = read_body(request.get(), headers);
    if (target->endpoint == SchemeEndpoint::command) {
        handle_command(ComRef<ICoreWebView2>::share(view), ComRef<ICoreWebView2WebResourceRequestedEventArgs>::share(args),
                       std::move(*label), target->name, std::move(body), std::move(headers));
        return S_OK;
    }
    if (!body) {
        respond_error(args, 413, body.error());
        return S_OK;
    }
    Status done = serve_service(target->endpoint, *label, target->name, *body);
    if (!done)
        respond_error(args, 400, done.error());
    else
        respond_answer(args, Answer::null());
    return S_OK;
}

Status WebView2Scheme::serve_service(SchemeEndpoint endpoint, const std::string& label, const std::string& name,
                                     const Bytes& body) {
    switch (endpoint) {
        case SchemeEndpoint::event: {
            auto payload = event_payload(body);
            if (!payload) return fail(payload.error());
            return events_(label, name, *payload);
        }
        case SchemeEndpoint::opacity: {
            auto opacity = opacity_argument(body);
            if (!opacity) return fail(opacity.error());
            return set_opacity_(label, *opacity);
        }
        default: return focus_self_(label);
    }
}

void WebView2Scheme::serve_resource(ICoreWebView2WebResourceRequestedEventArgs* args, const std::string& name) {
    auto page = is_plain_resource_name(name) ? bundled_page(name) : std::nullopt;
    if (!page) return respond_error(args, 404, kNoSuchAddressText);
    respond(args, 200, content_type_for(name), page->data(), page->size(), resource_headers(name));
}

void WebView2Scheme::handle_command(ComRef<ICoreWebView2> view,
                                    ComRef<ICoreWebView2WebResourceRequestedEventArgs> args, std::string label,
                                    std::string name, Result<Bytes> body, std::map<std::string, std::string> headers) {
    if (auto ahead = headers.find(kBodyAheadHeader); ahead != headers.end()) {
        auto taken = bodies_.take(label, ahead->second);
        if (!taken) return respond_error(args.get(), 400, kBodyNotReceivedText);
        if (!*taken) {
            body = fail(taken->error());
        } else {
            ComRef<ICoreWebView2SharedBuffer>& buffer = **taken;
            BYTE* data = nullptr;
            UINT64 size = 0;
            if (FAILED(buffer->get_Buffer(&data)) || FAILED(buffer->get_Size(&size)) || !data)
                return respond_error(args.get(), 400, kBodyNotReceivedText);
            body = Bytes(data, data + size);
            buffer->Close();
        }
    }
    if (!body) return respond_error(args.get(), 413, body.error());
    const std::string call_id = headers[kCallHeader];
    auto input = command_input(std::move(*body), std::move(headers));
    if (!input) return respond_error(args.get(), 400, input.error());

    // The answer may come from a worker thread, long after this event returned.
    ComRef<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put()))) return respond_error(args.get(), 503, kNotReadyText);
    auto reply = [this, view, args, deferral, call_id](Answer answer) {
        auto kept = std::make_shared<Answer>(std::move(answer));
        ui_.post([this, view, args, deferral, call_id, kept] {
            if (answers_through_shared_memory(*kept, call_id) && post_shared_answer(view.get(), call_id, *kept->bytes))
                respond_answer(args.get(), Answer::null(), {{kSharedAnswerHeader, call_id}});
            else
                respond_answer(args.get(), *kept);  // the slow way: in the response itself
            deferral->Complete();
        });
    };
    commands_(Call{std::move(name), std::move(label), std::move(*input)}, std::move(reply));
}

bool WebView2Scheme::post_shared_answer(ICoreWebView2* view, const std::string& call_id, const Bytes& bytes) {
    auto environment = environment_.as<ICoreWebView2Environment12>();
    auto poster = ComRef<ICoreWebView2>::share(view).as<ICoreWebView2_17>();
    if (!environment || !poster) return false;
    ComRef<ICoreWebView2SharedBuffer> buffer;
    BYTE* data = nullptr;
    if (FAILED(environment->CreateSharedBuffer(bytes.size(), buffer.put())) || FAILED(buffer->get_Buffer(&data)) || !data)
        return false;
    memcpy(data, bytes.data(), bytes.size());
    const std::wstring note = widen(webview2_note(kRawAnswerNote, call_id));
    const bool posted = SUCCEEDED(poster->PostSharedBufferToScript(buffer.get(), COREWEBVIEW2_SHARED_BUFFER_ACCESS_READ_ONLY,
                                                                   note.c_str()));
    // The page holds its own mapping now; ours goes at once.
    buffer->Close();
    return posted;
}

HRESULT WebView2Scheme::on_message(ICoreWebView2* view, ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw_source = nullptr, raw_json = nullptr;
    args->get_Source(&raw_source);
    const std::string source = narrow(take_co_string(raw_source));
    auto label = label_of_(view);
    if (!label || !is_document_uri(source)) return S_OK;
    if (FAILED(args->get_WebMessageAsJson(&raw_json))) return S_OK;
    auto request = parse_body_request(narrow(take_co_string(raw_json)));
    if (!request) return S_OK;
    const std::string& id = request->id;
    const uint64_t size = request->size;
    // A body too large is kept as its refusal, which the command naming it then answers.
    if (size > kLargestBody) {
        bodies_.keep(*label, id, fail(body_too_large_text()));
        view->PostWebMessageAsJson(widen(webview2_note(kBodyKeptNote, id)).c_str());
        return S_OK;
    }
    auto environment = environment_.as<ICoreWebView2Environment12>();
    auto poster = ComRef<ICoreWebView2>::share(view).as<ICoreWebView2_17>();
    ComRef<ICoreWebView2SharedBuffer> buffer;
    const std::wstring note = widen(webview2_note(kBodyRequestNote, id));
    if (environment && poster && SUCCEEDED(environment->CreateSharedBuffer(size, buffer.put())) &&
        SUCCEEDED(poster->PostSharedBufferToScript(buffer.get(), COREWEBVIEW2_SHARED_BUFFER_ACCESS_READ_WRITE,
                                                   note.c_str()))) {
        // The page fills it before it sends the command that names it.
        bodies_.keep(*label, id, std::move(buffer));
        return S_OK;
    }
    view->PostWebMessageAsJson(widen(webview2_note(kBodyRefusedNote, id)).c_str());
    return S_OK;
}

}  // namespace veltrox
