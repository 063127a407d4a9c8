/*
 * Turns the input into a Call, holding JSON when the bytes parse and a raw body otherwise, then
 * decodes it against several argument lists. Each decoded value is compared with the JSON it came
 * from, so a lenient conversion breaks a property, and a refusal must begin with a fixed lead
 * text. raw_body is checked on the same call and must accept exactly those that hold no JSON.
 */
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/command_args.h"
#include "fuzz_check.h"

using namespace veltrox;

namespace {

// Must match the start of decode_args errors byte for byte.
constexpr std::string_view kArgumentErrorLead = "인자가 잘못되었습니다: ";

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A decoded value is exactly the JSON value under its key, never a conversion of another type.
template <typename T>
void check_decoded(const Json& object, std::string_view key, const T& value) {
    // On JSON that is not an object, find gives end(), so null input counts as having no keys.
    const auto found = object.find(std::string(key));
    if constexpr (IsOptional<T>::value) {
        if (!value) {
            // A value of the wrong type must be refused, not turned into an empty optional.
            FUZZ_CHECK(found == object.end() || found->is_null());
            return;
        }
        check_decoded(object, key, *value);
    } else {
        FUZZ_CHECK(found != object.end());
        // The order matters: bool would otherwise land in the unsigned branch, and double counts
        // as signed. Integers are compared at 64 bits, so 300 cut down to a uint8_t of 44 would be
        // caught.
        if constexpr (std::is_same_v<T, bool>)
            FUZZ_CHECK(found->is_boolean() && found->template get<bool>() == value);
        else if constexpr (std::is_same_v<T, std::string>)
            FUZZ_CHECK(found->is_string() && found->template get<std::string>() == value);
        else if constexpr (std::is_floating_point_v<T>)
            FUZZ_CHECK(found->is_number() && found->template get<double>() == value);
        else if constexpr (std::is_signed_v<T>)
            FUZZ_CHECK(found->is_number_integer() && found->template get<int64_t>() == value);
        else
            FUZZ_CHECK(found->is_number_integer() && found->template get<uint64_t>() == value);
    }
}

template <typename... T>
void decode_and_check(const Call& call, const std::array<std::string_view, sizeof...(T)>& keys) {
    const auto decoded = decode_args<T...>(call, keys);
    if (!decoded) {
        FUZZ_CHECK(decoded.error().starts_with(kArgumentErrorLead));
        return;
    }
    // Null for a raw body, so decoding one successfully breaks the property even with no keys.
    const Json* object = std::get_if<Json>(&call.input);
    FUZZ_CHECK(object && (object->is_object() || object->is_null()));
    [&]<size_t... I>(std::index_sequence<I...>) {
        (check_decoded(*object, keys[I], std::get<I>(*decoded)), ...);
    }(std::index_sequence_for<T...>{});
}

}  // namespace

// Valid JSON arrives as a command's arguments; anything else as a binary body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last argument turns exceptions off; bad input gives a discarded value instead.
    Call call{"fuzz", "main", Json::parse(data, data + size, nullptr, false)};
    if (std::get<Json>(call.input).is_discarded()) call.input = RawBody{Bytes(data, data + size), {}};

    // On success the pointer must lead to the body inside the call, not to a copy.
    const auto body = raw_body(call);
    if (std::holds_alternative<Json>(call.input))
        FUZZ_CHECK(!body && body.error() == kNoImageDataText);
    else
        FUZZ_CHECK(body && *body == &std::get<RawBody>(call.input));

    decode_and_check<>(call, {});
    decode_and_check<bool>(call, {"enabled"});
    decode_and_check<std::string, uint8_t, std::string>(call, {"format", "quality", "pattern"});
    decode_and_check<double, bool>(call, {"factor", "atCursor"});
    decode_and_check<uint32_t, uint32_t>(call, {"w", "h"});
    decode_and_check<int32_t, int32_t>(call, {"x", "y"});
    decode_and_check<std::string, std::optional<std::string>>(call, {"action", "accelerator"});
    decode_and_check<int64_t, uint64_t, std::optional<int8_t>>(call, {"big", "huge", "tiny"});
    return 0;
}
