#include <gtest/gtest.h>

#include "core/utf8_text.h"

namespace veltrox {
namespace {

TEST(PathDisplayText, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(path_display_text(path_from_utf8("/home/사용자/사진")), "/home/사용자/사진");
    // Kept as bytes where names are bytes, replaced on the way in where they are UTF-16: shown the same.
    EXPECT_EQ(path_display_text(path_from_utf8("/a\xff\xc3/b")), "/a\uFFFD\uFFFD/b");
    EXPECT_EQ(path_display_text(path_from_utf8("😀 𝄞")), "😀 𝄞");
}

TEST(PathDisplayText, LoneSurrogatesOfUtf16NamesBecomeReplacementCharacters) {
    using Unit = std::filesystem::path::value_type;
    if constexpr (sizeof(Unit) == 2) {
        const std::basic_string<Unit> name{Unit('a'), Unit(0xD800), Unit('b'), Unit(0xDC00), Unit(0xD83D), Unit(0xDE00)};
        EXPECT_EQ(path_display_text(std::filesystem::path(name)), "a\uFFFDb\uFFFD😀");
    } else {
        GTEST_SKIP() << "names here are bytes";
    }
}

TEST(PathFromUtf8, GivesThePathTheTextNames) {
    const std::filesystem::path path = path_from_utf8("캡처/사진.png");
    EXPECT_EQ(path.filename(), std::filesystem::path(u8"사진.png"));
    EXPECT_EQ(path.parent_path(), std::filesystem::path(u8"캡처"));
}

}  // namespace
}  // namespace veltrox
