/*
 * Checks how the arguments of a Call become typed values or an error. decode_args pairs its
 * template types with the given keys by position and returns a tuple, or an error naming the first
 * key that fails. Commands that carry binary data use raw_body instead, and each of the two
 * refuses the other's kind of call.
 */
#include <gtest/gtest.h>

#include "core/command_args.h"

namespace veltrox {
namespace {

Call json_call(Json args) { return Call{"cmd", "overlay-0", std::move(args)}; }

struct DecodeCase {
    const char* name;
    Json args;
    std::string error;  // empty: decodes
};

class MoveCursorArgs : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MoveCursorArgs, DecodesExactlyOrFailsWithTheKey) {
    const auto& c = GetParam();
    // The first type belongs to "x" and the second to "y", so both lists must keep the same order
    // and length.
    auto decoded = decode_args<int32_t, int32_t>(json_call(c.args), {"x", "y"});
    if (c.error.empty()) {
        ASSERT_TRUE(decoded) << decoded.error();
    } else {
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.error);
    }
}

// Null counts as a wrong type, not as a missing key. In first_error_wins "x" is missing and "y"
// has the wrong type, and the earlier key is reported. The case names become test names, so they
// must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, MoveCursorArgs,
    ::testing::Values(
        DecodeCase{"both", {{"x", -5}, {"y", 7}}, ""},
        DecodeCase{"extra_key_ignored", {{"x", 1}, {"y", 2}, {"z", 3}}, ""},
        DecodeCase{"i32_bounds", {{"x", -2147483648LL}, {"y", 2147483647LL}}, ""},
        DecodeCase{"missing_y", {{"x", 1}}, "인자가 잘못되었습니다: 'y' 값이 없습니다"},
        DecodeCase{"string_number", {{"x", "1"}, {"y", 2}}, "인자가 잘못되었습니다: 'x' 값은 정수이어야 합니다"},
        DecodeCase{"fraction", {{"x", 1.5}, {"y", 2}}, "인자가 잘못되었습니다: 'x' 값은 정수이어야 합니다"},
        DecodeCase{"null_value", {{"x", nullptr}, {"y", 2}}, "인자가 잘못되었습니다: 'x' 값은 정수이어야 합니다"},
        DecodeCase{"above_i32", {{"x", 2147483648LL}, {"y", 0}}, "인자가 잘못되었습니다: 'x' 값이 범위를 벗어났습니다"},
        DecodeCase{"below_i32", {{"x", 0}, {"y", -2147483649LL}}, "인자가 잘못되었습니다: 'y' 값이 범위를 벗어났습니다"},
        DecodeCase{"first_error_wins", {{"y", "no"}}, "인자가 잘못되었습니다: 'x' 값이 없습니다"},
        DecodeCase{"array_instead_of_object", Json::array({1, 2}), "인자가 잘못되었습니다: JSON 객체가 필요합니다"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandArgs, UnsignedRejectsNegativeAndOverflow) {
    // A negative width must fail in decoding, before any window changes.
    auto negative = decode_args<uint32_t, uint32_t>(json_call({{"w", -1}, {"h", 10}}), {"w", "h"});
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error(), "인자가 잘못되었습니다: 'w' 값이 범위를 벗어났습니다");
    // 4294967296 is 2^32, one more than uint32_t holds. It must be refused, because a plain cast
    // would turn it into 0; the next value down is the largest accepted.
    auto huge = decode_args<uint32_t>(json_call({{"w", 4294967296ULL}}), {"w"});
    ASSERT_FALSE(huge);
    auto max = decode_args<uint32_t>(json_call({{"w", 4294967295ULL}}), {"w"});
    ASSERT_TRUE(max);
    EXPECT_EQ(std::get<0>(*max), 4294967295u);
    // The range follows the requested type: 256 is one too many for uint8_t.
    auto quality = decode_args<uint8_t>(json_call({{"quality", 256}}), {"quality"});
    ASSERT_FALSE(quality);
}

TEST(CommandArgs, TypesOtherThanIntegers) {
    auto ok = decode_args<bool, std::string, double, std::optional<std::string>>(
        json_call({{"enabled", true}, {"text", "가"}, {"factor", 1.25}, {"accelerator", nullptr}}),
        {"enabled", "text", "factor", "accelerator"});
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(std::get<1>(*ok), "가");
    EXPECT_DOUBLE_EQ(std::get<2>(*ok), 1.25);
    // Null is allowed for an optional and leaves it empty, unlike the integer case in the table.
    EXPECT_FALSE(std::get<3>(*ok).has_value());

    // Types are not converted into each other: 1 is not true, and true is not 1.0.
    auto number_as_bool = decode_args<bool>(json_call({{"enabled", 1}}), {"enabled"});
    ASSERT_FALSE(number_as_bool);
    EXPECT_EQ(number_as_bool.error(), "인자가 잘못되었습니다: 'enabled' 값은 참/거짓이어야 합니다");
    auto bool_as_number = decode_args<double>(json_call({{"factor", true}}), {"factor"});
    EXPECT_FALSE(bool_as_number);
}

TEST(CommandArgs, BinaryCommandsNeedARawBody) {
    auto from_json = raw_body(json_call({{"png", "abc"}}));
    ASSERT_FALSE(from_json);
    EXPECT_EQ(from_json.error(), "이미지 데이터가 없습니다");

    // The same Call type carries either JSON or a RawBody with bytes and headers; small extras
    // such as a region travel in the headers.
    Call binary{"pin_image", "overlay-0", RawBody{{1, 2, 3}, {{"x-region", "4,-2"}}}};
    auto body = raw_body(binary);
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)->bytes.size(), 3u);
    EXPECT_EQ((*body)->headers.at("x-region"), "4,-2");

    // And a JSON command given bytes fails in decoding.
    EXPECT_FALSE((decode_args<int32_t>(binary, {"x"})));
}

}  // namespace
}  // namespace veltrox
