/*
 * Turns a call's JSON input into a typed tuple, so handlers need no parsing of their own.
 * decode_args looks up each key and hands its value to the ArgDecoder specialisation for the
 * wanted type, which checks the JSON type strictly before converting. The first failure is kept as
 * the answer's text, and the keys after it are skipped.
 */
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/call.h"
#include "base/rect.h"
#include "base/result.h"

namespace veltrox {

inline constexpr const char* kNoImageDataText = "이미지 데이터가 없습니다";

std::string missing_key_text(std::string_view key);
std::string wrong_type_text(std::string_view key, std::string_view expected);
std::string out_of_range_text(std::string_view key);
std::string not_an_object_text();

namespace detail {

// Left undefined, so asking decode_args for a type without a specialisation fails to compile.
template <typename T>
struct ArgDecoder;

template <>
struct ArgDecoder<bool> {
    static Result<bool> decode(std::string_view key, const Json& v) {
        if (!v.is_boolean()) return fail(wrong_type_text(key, "참/거짓"));
        return v.get<bool>();
    }
};

template <>
struct ArgDecoder<std::string> {
    static Result<std::string> decode(std::string_view key, const Json& v) {
        if (!v.is_string()) return fail(wrong_type_text(key, "문자열"));
        return v.get<std::string>();
    }
};

template <>
struct ArgDecoder<double> {
    static Result<double> decode(std::string_view key, const Json& v) {
        // Whole numbers pass too: both 3 and 3.5 are accepted, the first as 3.0.
        if (!v.is_number()) return fail(wrong_type_text(key, "숫자"));
        return v.get<double>();
    }
};

// Integers must be whole JSON numbers inside the type's range; 1.5 or "3" never pass.
template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct ArgDecoder<I> {
    static Result<I> decode(std::string_view key, const Json& v) {
        // Unsigned values are tested first because is_number_integer is true for them as well, and
        // reading one above the int64_t range as signed would change its value.
        if (v.is_number_unsigned()) {
            auto n = v.get<uint64_t>();
            // For uint8_t, 255 passes and 256 is refused before the cast could turn it into 0.
            if (n > static_cast<uint64_t>(std::numeric_limits<I>::max())) return fail(out_of_range_text(key));
            return static_cast<I>(n);
        }
        if (v.is_number_integer()) {
            auto n = v.get<int64_t>();
            // A signed JSON value may still be non-negative, so the sign is ruled out before the
            // comparison as uint64_t, where -1 would become a huge number.
            if constexpr (std::is_unsigned_v<I>) {
                if (n < 0) return fail(out_of_range_text(key));
                if (static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                    return fail(out_of_range_text(key));
            } else {
                if (n < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
                    n > static_cast<int64_t>(std::numeric_limits<I>::max()))
                    return fail(out_of_range_text(key));
            }
            return static_cast<I>(n);
        }
        if (v.is_number_float()) return fail(wrong_type_text(key, "정수"));
        return fail(wrong_type_text(key, "정수"));
    }
};

template <typename T>
struct ArgDecoder<std::optional<T>> {
    static Result<std::optional<T>> decode(std::string_view key, const Json& v) {
        // An explicit null means the same as a key left out; any other value must satisfy the
        // inner type, so a wrong type is an error and not an empty optional.
        if (v.is_null()) return std::optional<T>{};
        auto inner = ArgDecoder<T>::decode(key, v);
        if (!inner) return fail(inner.error());
        return std::optional<T>(std::move(*inner));
    }
};

}  // namespace detail

// Decodes the named JSON arguments of a call, in order, with exact types.
// Extra keys are ignored; a missing key, wrong type or out-of-range number fails.
template <typename... T>
Result<std::tuple<T...>> decode_args(const Call& call, const std::array<std::string_view, sizeof...(T)>& keys) {
    const Json* object = std::get_if<Json>(&call.input);
    // A command without arguments may also come with null input; with one or more keys, only an
    // object will do.
    if (!object || !(object->is_object() || (sizeof...(T) == 0 && object->is_null())))
        return fail(not_an_object_text());
    std::string error;
    auto one = [&]<typename U>(std::string_view key) -> U {
        // After the first error the remaining keys yield placeholders, which are never returned
        // because the error is tested before the tuple.
        if (!error.empty()) return U{};
        auto found = object->find(std::string(key));
        if (found == object->end()) {
            // An optional argument may be left out; anything else must be present.
            if constexpr (requires { typename U::value_type; } && !std::is_same_v<U, std::string>) return U{};
            error = missing_key_text(key);
            return U{};
        }
        auto decoded = detail::ArgDecoder<U>::decode(key, *found);
        if (!decoded) {
            error = decoded.error();
            return U{};
        }
        return std::move(*decoded);
    };
    // Braces guarantee left-to-right evaluation, so with several bad arguments the error names the
    // first in key order. A plain function call would leave that order open.
    auto values = [&]<size_t... I>(std::index_sequence<I...>) {
        return std::tuple<T...>{one.template operator()<T>(keys[I])...};
    }(std::index_sequence_for<T...>{});
    if (!error.empty()) return fail(error);
    return values;
}

// The raw body of a binary command, or "이미지 데이터가 없습니다" when JSON came instead.
Result<const RawBody*> raw_body(const Call& call);

Json rect_to_json(const Rect& r);

}  // namespace veltrox
