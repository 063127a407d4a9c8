#pragma once
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/call.h"
#include "base/json.h"
#include "base/result.h"
#include "platform/window_host.h"

namespace veltrox {

// The app's own URI scheme as every web-view backend serves it: which addresses exist, who may call
// them, and what a body may be. The backends only carry requests and answers.
inline constexpr const char* kAppScheme = "veltrox";
inline constexpr std::string_view kAppOrigin = "veltrox://app/";
inline constexpr std::string_view kDocumentPath = "index.html";
inline constexpr const char* kDocumentPolicy =
    "default-src 'none'; script-src veltrox:; style-src veltrox: 'unsafe-inline'; img-src veltrox: blob: data:; "
    "connect-src veltrox:; font-src veltrox:; frame-src 'none'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'";

// Answers this large travel to the page through shared memory; custom-scheme bodies crawl in small chunks.
inline constexpr size_t kSharedMemoryThreshold = 256 * 1024;
// The largest body a page may send: room for an 8K picture's raw pixels (7680 × 4320 × 4 bytes).
inline constexpr size_t kLargestBody = size_t{128} << 20;

// Request headers of the protocol (names lower-case) and the answer's mark of a shared-memory delivery.
inline constexpr const char* kCallHeader = "x-veltrox-call";
inline constexpr const char* kBodyAheadHeader = "x-veltrox-body";
inline constexpr const char* kSharedAnswerHeader = "x-veltrox-shm";

inline constexpr const char* kNoSuchAddressText = "없는 주소입니다";
inline constexpr const char* kPostOnlyText = "명령은 POST로만 보낼 수 있습니다";
inline constexpr const char* kNotReadyText = "아직 명령을 받을 수 없습니다";
inline constexpr const char* kBodyNotReceivedText = "명령 내용을 받지 못했습니다";
inline constexpr const char* kBadJsonText = "인자가 잘못되었습니다: JSON을 읽을 수 없습니다";
inline constexpr const char* kBadOpacityText = "인자가 잘못되었습니다: opacity";
inline constexpr const char* kBadEventText = "이벤트 내용을 읽을 수 없습니다";
inline constexpr const char* kBodySizeMismatchText = "명령 내용의 크기가 맞지 않습니다";

inline std::string body_too_large_text() {
    return "명령 내용이 너무 큽니다: 최대 " + std::to_string(kLargestBody >> 20) + " MB";
}

// "veltrox://app/index.html" with an optional query.
inline std::string document_uri(const std::string& query) {
    std::string uri = std::string(kAppOrigin) + std::string(kDocumentPath);
    if (!query.empty()) uri += "?" + query;
    return uri;
}

// True only for the app's own document, whatever its query or fragment.
inline bool is_document_uri(std::string_view uri) {
    const std::string document = std::string(kAppOrigin) + std::string(kDocumentPath);
    if (!uri.starts_with(document)) return false;
    return uri.size() == document.size() || uri[document.size()] == '?' || uri[document.size()] == '#';
}
inline bool is_document_uri(const char* uri) { return uri && is_document_uri(std::string_view(uri)); }

enum class SchemeEndpoint { resource, command, event, focus, opacity };

struct SchemeTarget {
    SchemeEndpoint endpoint = SchemeEndpoint::resource;
    std::string name;  // the resource's path, or the command's or event's name
};

// Where a request on the scheme goes; nothing for an address outside the app's origin.
inline std::optional<SchemeTarget> parse_scheme_uri(std::string_view uri) {
    if (!uri.starts_with(kAppOrigin)) return std::nullopt;
    std::string path(uri.substr(kAppOrigin.size()));
    if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
    if (path.starts_with("ipc/")) return SchemeTarget{SchemeEndpoint::command, path.substr(4)};
    if (path.starts_with("event/")) return SchemeTarget{SchemeEndpoint::event, path.substr(6)};
    if (path == "service/focus") return SchemeTarget{SchemeEndpoint::focus, {}};
    if (path == "service/opacity") return SchemeTarget{SchemeEndpoint::opacity, {}};
    return SchemeTarget{SchemeEndpoint::resource, std::move(path)};
}

// One file name of the bundle: no folders, nothing hidden, no way up.
inline bool is_plain_resource_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return name.find("..") == std::string_view::npos;
}

inline std::string content_type_for(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".png")) return "image/png";
    return "application/octet-stream";
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Every answer on the scheme carries it: nothing the app serves may be kept.
inline constexpr const char* kNoStoreHeader = "Cache-Control";
inline constexpr const char* kNoStoreValue = "no-store";

// The headers a served resource carries besides its type and the no-store rule.
inline HeaderList resource_headers(std::string_view name) {
    if (name == kDocumentPath) return {{"Content-Security-Policy", kDocumentPolicy}};
    return {};
}

struct SchemeRefusal {
    int status = 400;
    std::string text;
};

// Who may reach the command, event and service endpoints. CORS does not stop a request from reaching
// the app, so the caller is checked here: one of the app's own windows, showing the app's document.
struct SchemeCaller {
    bool known_view = false;
    std::string_view view_uri;
    std::string_view method;
    bool has_commands = false;
    bool has_events = false;
};

inline std::optional<SchemeRefusal> refuse_caller(const SchemeTarget& target, const SchemeCaller& caller) {
    if (target.endpoint == SchemeEndpoint::resource) return std::nullopt;
    if (!caller.known_view || !is_document_uri(caller.view_uri)) return SchemeRefusal{403, kForeignWindowText};
    if (caller.method != "POST") return SchemeRefusal{405, kPostOnlyText};
    // A page may load and call before anyone has said where its calls go; it is refused, not dropped.
    if ((target.endpoint == SchemeEndpoint::command && !caller.has_commands) ||
        (target.endpoint == SchemeEndpoint::event && !caller.has_events))
        return SchemeRefusal{503, kNotReadyText};
    return std::nullopt;
}

inline std::string lower_header_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Grows a body read in pieces; false, with nothing added, once it would pass the limit.
inline bool append_body(Bytes& body, const uint8_t* data, size_t size) {
    if (size > kLargestBody - body.size()) return false;
    body.insert(body.end(), data, data + size);
    return true;
}

// A command's arguments: JSON when the page says so, else the raw body with its headers.
inline Result<std::variant<Json, RawBody>> command_input(Bytes body, std::map<std::string, std::string> headers) {
    auto type = headers.find("content-type");
    if (type != headers.end() && type->second.starts_with("application/json")) {
        Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
        if (parsed.is_discarded()) return fail(kBadJsonText);
        return parsed;
    }
    return RawBody{std::move(body), std::move(headers)};
}

// An event's payload; an empty body is null.
inline Result<Json> event_payload(const Bytes& body) {
    if (body.empty()) return Json();
    Json payload = Json::parse(body.begin(), body.end(), nullptr, false);
    if (payload.is_discarded()) return fail(kBadEventText);
    return payload;
}

inline Result<double> opacity_argument(const Bytes& body) {
    Json args = Json::parse(body.begin(), body.end(), nullptr, false);
    if (!args.is_object() || !args.contains("opacity") || !args["opacity"].is_number()) return fail(kBadOpacityText);
    return args["opacity"].get<double>();
}

// Whether an answer goes to the page out of band; the page names its call so it can match the bytes.
inline bool answers_through_shared_memory(const Answer& answer, std::string_view call_id) {
    return answer.kind == Answer::Kind::bytes && answer.allow_shared_memory && !call_id.empty() && answer.bytes &&
           answer.bytes->size() >= kSharedMemoryThreshold;
}

// Large bodies a page sent ahead of the commands that name them, by window label, oldest first. A page
// sends one ahead of each command; only a few are kept, so bodies never named cannot pile up.
template <typename Body>
class BodiesAhead {
public:
    static constexpr size_t kKeptPerWindow = 4;

    void keep(const std::string& label, std::string id, Body body) {
        auto& kept = bodies_[label];
        if (kept.size() == kKeptPerWindow) kept.pop_front();
        kept.emplace_back(std::move(id), std::move(body));
    }

    std::optional<Body> take(const std::string& label, const std::string& id) {
        auto kept = bodies_.find(label);
        if (kept == bodies_.end()) return std::nullopt;
        for (auto it = kept->second.begin(); it != kept->second.end(); ++it) {
            if (it->first != id) continue;
            Body body = std::move(it->second);
            kept->second.erase(it);
            return body;
        }
        return std::nullopt;
    }

    void forget(const std::string& label) { bodies_.erase(label); }

private:
    std::map<std::string, std::deque<std::pair<std::string, Body>>> bodies_;
};

}  // namespace veltrox
