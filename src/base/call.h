#pragma once
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "base/bytes.h"
#include "base/json.h"

namespace veltrox {

// A binary request: the raw body with its request headers (names lower-case).
struct RawBody {
    Bytes bytes;
    std::map<std::string, std::string> headers;
};

// A page command as the window host delivers it.
struct Call {
    std::string name;
    std::string label;  // the calling window
    std::variant<Json, RawBody> input;
};

struct Answer {
    enum class Kind { json, bytes, error };
    Kind kind = Kind::json;
    Json json;  // null unless kind == json
    // Shared so a large payload kept in Session is answered without a copy.
    std::shared_ptr<const Bytes> bytes;
    std::string error;
    // Lets a benchmark compare the shared-memory path with the plain one.
    bool allow_shared_memory = true;

    static Answer value(Json v) { return Answer{Kind::json, std::move(v), {}, {}}; }
    static Answer null() { return value(nullptr); }
    static Answer raw(std::shared_ptr<const Bytes> b) { return Answer{Kind::bytes, nullptr, std::move(b), {}}; }
    static Answer raw(Bytes b) { return raw(std::make_shared<const Bytes>(std::move(b))); }
    static Answer failure(std::string text) { return Answer{Kind::error, nullptr, {}, std::move(text)}; }
};

}  // namespace veltrox
