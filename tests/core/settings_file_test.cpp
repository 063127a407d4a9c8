/*
 * Pins down when the settings store reads its file, falls back to defaults or moves the file
 * aside. The table rows arrange the disk, then state the quality to expect, 50 if the file was
 * read and 90 if not, and what must be kept of it. The second test blocks the move, clears the way
 * and changes the settings again.
 */
#include <gtest/gtest.h>

#include "core/settings_file_cases.h"
#include "core/utf8_text.h"
#include "support/file_error_texts.h"

namespace veltrox {
namespace {

// The explicit length carries the text past the NUL: 19 bytes of JSON, the NUL itself, then 8
// bytes of garbage make 28.
const std::string kNulThenGarbage("{\"jpg_quality\": 50}\0 garbage", 28);
// Valid settings padded with blanks to `size` bytes.
std::string padded_settings(size_t size) {
    // `size` must be at least the 19 bytes of this text, or the unsigned subtraction below wraps
    // around.
    std::string text = R"({"jpg_quality": 50})";
    return text + std::string(size - text.size(), ' ');
}

TEST_F(SettingsFileStates, OnlyARegularFileIsReadAndAnUnreadableOneIsMovedAsideBeforeTheFirstRewrite) {
    const fs::path app = kAppId;
    run({
        {"missing", [] {}, 90, app / "settings.json", std::nullopt, {}},
        {"valid", [&] { valid(file()); }, 50, app / "settings.json", std::nullopt, {}},
        {"folder", [&] { fs::create_directories(file() / "inside"); }, 90, app / "settings.json", "", {kKeptLine},
         fs::file_type::directory},
        {"at the size limit", [&] { write_file(file(), padded_settings(kMaxSettingsFileBytes)); }, 50,
         app / "settings.json", std::nullopt, {}},
        {"over the size limit", [&] { write_file(file(), padded_settings(kMaxSettingsFileBytes + 1)); }, 90,
         app / "settings.json", padded_settings(kMaxSettingsFileBytes + 1), {kKeptLine}},
        {"NUL then garbage", [&] { write_file(file(), kNulThenGarbage); }, 90, app / "settings.json", kNulThenGarbage,
         {kKeptLine}},
        {"trailing garbage, an older copy is replaced",
         [&] {
             // The copy kept afterwards must be the new text, not this one.
             write_file(kept(), "older");
             write_file(file(), R"({"jpg_quality": 50} x)");
         },
         90, app / "settings.json", R"({"jpg_quality": 50} x)", {kKeptLine}},
        {"empty file", [&] { write_file(file(), ""); }, 90, app / "settings.json", "", {kKeptLine}},
    });
}

TEST_F(SettingsFileStates, AFailedMoveLeavesTheUnreadableFileNamesItAndIsTriedAgain) {
    fs::create_directories(folder());
    write_file(file(), "{typo");
    // A file cannot be renamed over a folder, so this blocks the move.
    fs::create_directories(kept() / "inside");
    DiagnosticLines diagnostics;
    auto store = std::move(*load_settings_store(folders));

    auto refused = store->change([](Settings& s) { s.auto_save = true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "읽을 수 없는 설정 파일을 옮기지 못했습니다(" + path_display_text(file()) +
                                   "): " + file_error_texts().folder_in_the_way);
    EXPECT_EQ(read_file(file()), "{typo") << "not replaced unless moved aside";
    EXPECT_TRUE(diagnostics.snapshot().empty());

    fs::remove_all(kept());
    ASSERT_TRUE(store->change([](Settings& s) { s.jpg_quality = 40; }));
    EXPECT_EQ(read_file(kept()), "{typo");
    Settings expected;
    // The refused change stayed in memory, so the next successful write carries both changes.
    expected.auto_save = true;
    expected.jpg_quality = 40;
    EXPECT_EQ(load_settings(file()), expected);
    EXPECT_EQ(diagnostics.snapshot(), std::vector<std::string>{kKeptLine});
}

}  // namespace
}  // namespace veltrox
