/*
 * Pins how paths become display text: valid UTF-8 passes unchanged, broken bytes are replaced one
 * by one.
 */
#include <gtest/gtest.h>

#include "core/utf8_text.h"

namespace veltrox {
namespace {

TEST(PathDisplayText, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(path_display_text("/home/사용자/사진"), "/home/사용자/사진");
    EXPECT_EQ(path_display_text(std::string("/a\xff\xc3/b")), "/a\uFFFD\uFFFD/b");
}

}  // namespace
}  // namespace veltrox
