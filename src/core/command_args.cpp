/*
 * Holds the shared texts for rejected arguments, the accessor for binary bodies and the JSON form
 * of a rectangle.
 */
#include "core/command_args.h"

namespace veltrox {

std::string missing_key_text(std::string_view key) {
    return "인자가 잘못되었습니다: '" + std::string(key) + "' 값이 없습니다";
}

std::string wrong_type_text(std::string_view key, std::string_view expected) {
    return "인자가 잘못되었습니다: '" + std::string(key) + "' 값은 " + std::string(expected) + "이어야 합니다";
}

std::string out_of_range_text(std::string_view key) {
    return "인자가 잘못되었습니다: '" + std::string(key) + "' 값이 범위를 벗어났습니다";
}

std::string not_an_object_text() { return "인자가 잘못되었습니다: JSON 객체가 필요합니다"; }

// The pointer refers into the call's own input, so it is valid only while that call lives and
// stays unchanged.
Result<const RawBody*> raw_body(const Call& call) {
    const RawBody* body = std::get_if<RawBody>(&call.input);
    if (!body) return fail(kNoImageDataText);
    return body;
}

Json rect_to_json(const Rect& r) { return Json{{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }

}  // namespace veltrox
