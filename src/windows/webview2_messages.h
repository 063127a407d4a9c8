#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_scheme_rules.h"

namespace veltrox {

// What the host and a page say to each other beside the scheme's requests, as JSON web messages and
// as the notes that name a shared buffer. The page side is pages/shared/webview_transport.ts.
inline constexpr const char* kBodyRequestNote = "body";       // page: a buffer for a body, please; host: here it is
inline constexpr const char* kBodyKeptNote = "body-kept";     // host: kept as its refusal; send the command
inline constexpr const char* kBodyRefusedNote = "body-refused";  // host: no buffer; send the body in the fetch
inline constexpr const char* kRawAnswerNote = "raw";          // host: a large answer for this call

struct BodyRequest {
    std::string id;
    uint64_t size = 0;
};

// A page's request for a body buffer; nothing for any other message.
std::optional<BodyRequest> parse_body_request(std::string_view json);

// {"veltrox": kind, "id": id}: a buffer's note or a web message.
std::string webview2_note(const char* kind, const std::string& id);

// The headers of a scheme response as WebView2 takes them: one "Name: value" a line.
std::string response_header_lines(const std::string& content_type, const HeaderList& headers);

}  // namespace veltrox
