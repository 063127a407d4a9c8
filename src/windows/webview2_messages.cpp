#include "windows/webview2_messages.h"

namespace veltrox {

std::optional<BodyRequest> parse_body_request(std::string_view json) {
    const Json message = Json::parse(json, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    auto kind = message.find("veltrox");
    auto id = message.find("id");
    auto size = message.find("size");
    if (kind == message.end() || *kind != kBodyRequestNote || id == message.end() || !id->is_string() ||
        id->get_ref<const std::string&>().empty() || size == message.end() || !size->is_number_unsigned())
        return std::nullopt;
    return BodyRequest{id->get<std::string>(), size->get<uint64_t>()};
}

std::string webview2_note(const char* kind, const std::string& id) { return Json{{"veltrox", kind}, {"id", id}}.dump(); }

std::string response_header_lines(const std::string& content_type, const HeaderList& headers) {
    std::string lines = "Content-Type: " + content_type + "\n" + kNoStoreHeader + ": " + kNoStoreValue;
    for (const auto& [name, value] : headers) lines += "\n" + name + ": " + value;
    return lines;
}

}  // namespace veltrox
