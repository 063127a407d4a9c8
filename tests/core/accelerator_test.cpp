/*
 * Checks parse_accelerator and trim_white_space against tables of inputs. Accepted spellings are
 * compared with the Hotkey they must give, a set of modifier bits and one canonical key name, and
 * rejected ones with the exact error text. The failing row's input is printed with each mismatch.
 */
#include <gtest/gtest.h>

#include "core/accelerator.h"
#include "core/utf8_text.h"

namespace veltrox {
namespace {

TEST(Accelerator, SpellingsOfOneCombinationParseToTheSameHotkey) {
    struct Case {
        const char* text;
        Hotkey expected;
    };
    // Case, blanks around names and the order of modifiers must not matter, and aliases fold
    // together: "Return" gives "Enter" and "KeyA" gives "A". CommandOrControl means Ctrl here,
    // while Command, Super, Meta and Win share one bit.
    const Case cases[] = {
        {"F1", {0, "F1"}},
        {"Shift+F3", {kModifierShift, "F3"}},
        {"shift+f3", {kModifierShift, "F3"}},
        {"  Alt + F3 ", {kModifierAlt, "F3"}},
        {"Option+F24", {kModifierAlt, "F24"}},
        {"Ctrl+Shift+A", {kModifierCtrl | kModifierShift, "A"}},
        {"Control+SHIFT+a", {kModifierCtrl | kModifierShift, "A"}},
        {"Shift+CommandOrControl+KeyA", {kModifierCtrl | kModifierShift, "A"}},
        {"Ctrl+Alt+Shift+Command+Digit1", {kModifierCtrl | kModifierAlt | kModifierShift | kModifierSuper, "1"}},
        {"Super+1", {kModifierSuper, "1"}},
        {"Meta+0", {kModifierSuper, "0"}},
        {"Win+Digit0", {kModifierSuper, "0"}},
        {"keyz", {0, "Z"}},
        {"Ctrl+Space", {kModifierCtrl, "Space"}},
        {"Return", {0, "Enter"}},
        {"Enter", {0, "Enter"}},
        {"Tab", {0, "Tab"}},
        {"Backspace", {0, "Backspace"}},
        {"Del", {0, "Delete"}},
        {"Delete", {0, "Delete"}},
        {"Insert", {0, "Insert"}},
        {"Home", {0, "Home"}},
        {"End", {0, "End"}},
        {"PageUp", {0, "PageUp"}},
        {"pagedown", {0, "PageDown"}},
        {"ArrowUp", {0, "Up"}},
        {"Down", {0, "Down"}},
        {"arrowleft", {0, "Left"}},
        {"Right", {0, "Right"}},
        {"Esc", {0, "Escape"}},
        {"Alt+Escape", {kModifierAlt, "Escape"}},
        {"\u3000Ctrl\t+\u00A0F12\n", {kModifierCtrl, "F12"}},
    };
    for (const Case& c : cases) {
        auto parsed = parse_accelerator(c.text);
        // ASSERT leaves the test on a failed parse, so the next line never dereferences a missing
        // value.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(Accelerator, FaultsNameTheirReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    // F24 parses in the test above, so F25 and F0 mark both ends of the range. Errors quote names
    // as typed: "F1+KeyA" reports KeyA, not A. A repeated modifier is found by its bit, not its
    // spelling, so CommandOrControl+Control fails and names the second one.
    const Case cases[] = {
        {"", "단축키가 비어 있습니다"},
        {"   ", "단축키가 비어 있습니다"},
        {"Ctrl++A", "'+' 앞뒤에 이름이 없습니다"},
        {"Ctrl+", "'+' 앞뒤에 이름이 없습니다"},
        {"+A", "'+' 앞뒤에 이름이 없습니다"},
        {"Ctrl+ +A", "'+' 앞뒤에 이름이 없습니다"},
        {"Ctrl+Foo", "알 수 없는 키 이름입니다: Foo"},
        {"F25", "알 수 없는 키 이름입니다: F25"},
        {"F0", "알 수 없는 키 이름입니다: F0"},
        {"KeyAA", "알 수 없는 키 이름입니다: KeyAA"},
        {"Ctrl+캡처", "알 수 없는 키 이름입니다: 캡처"},
        {"Ctrl+A+B", "키는 하나만 쓸 수 있습니다: A, B"},
        {"F1+KeyA", "키는 하나만 쓸 수 있습니다: F1, KeyA"},
        {"Ctrl+Shift", "보조 키 말고 키가 하나 있어야 합니다"},
        {"Alt", "보조 키 말고 키가 하나 있어야 합니다"},
        {"Ctrl+ctrl+A", "보조 키가 두 번 들어 있습니다: ctrl"},
        {"CommandOrControl+Control+A", "보조 키가 두 번 들어 있습니다: Control"},
        {"Super+Win+A", "보조 키가 두 번 들어 있습니다: Win"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

TEST(TrimWhiteSpace, RemovesUnicodeBlanksAtBothEndsAndKeepsStrayBytes) {
    EXPECT_EQ(trim_white_space("  Ctrl+A \t"), "Ctrl+A");
    // U+3000 takes three bytes in UTF-8 and U+00A0 two, so trimming must go by whole characters;
    // the blank between a and b stays.
    EXPECT_EQ(trim_white_space("\u3000a b\u00A0"), "a b");
    EXPECT_EQ(trim_white_space(" \n "), "");
    // The byte 0xff never occurs in valid UTF-8, and it must neither count as blank nor stop the
    // trimming around it.
    EXPECT_EQ(trim_white_space(std::string(" \xff ")), "\xff");
    EXPECT_EQ(trim_white_space("x"), "x");
}

}  // namespace
}  // namespace veltrox
