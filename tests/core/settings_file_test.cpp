/*
 * Checks on real files what the settings store reads at start-up and what its first change does to
 * the path. Loading something unreadable, too large or malformed gives the defaults and reports
 * nothing; the first change then moves it aside, reports that and writes a new file. A link that
 * can be followed stays, and the rewrite lands on its target. Each test loads a store first and
 * then makes two changes, because the second has to behave differently from the first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "core/settings_store.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_folders.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

namespace fs = std::filesystem;

// The length is given because a plain C string would end at the NUL: 19 bytes of valid JSON, the
// NUL and 8 more make 28.
const std::string kNulThenGarbage("{\"jpg_quality\": 50}\0 garbage", 28);
const std::string kKeptLine = "settings.json could not be read; kept as settings.json.unreadable";
const std::string kKeptTargetLine = "veltrox.json could not be read; kept as veltrox.json.unreadable";
// Valid settings padded with blanks to `size` bytes.
std::string padded_settings(size_t size) {
    // Blanks after the value are valid JSON, so only the size decides the outcome. `size` must be
    // at least the 19 bytes of the text, or the unsigned subtraction wraps.
    std::string text = R"({"jpg_quality": 50})";
    return text + std::string(size - text.size(), ' ');
}

// Start-up over every state the settings path can be in, then the first two changes.
class SettingsFileStates : public ::testing::Test {
protected:
    SettingsFileStates() { folders.config_folder = dir.path(); }

    fs::path folder() const { return dir.path() / kAppId; }
    fs::path file() const { return folder() / "settings.json"; }
    fs::path kept() const { return folder() / "settings.json.unreadable"; }
    fs::path elsewhere() const { return dir.path() / "dotfiles" / "veltrox.json"; }

    TempDir dir;
    FakeKnownFolders folders;
};

TEST_F(SettingsFileStates, OnlyARegularFileIsReadAndAnUnreadableOneIsMovedAsideBeforeTheFirstRewrite) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int loaded_quality;
        fs::path written;                  // relative to the test folder; where the first change lands
        std::optional<std::string> kept;  // what was moved aside: a regular file's text, or "" for other types
        std::vector<std::string> lines;
        fs::file_type kept_type = fs::file_type::regular;
        fs::path kept_at = fs::path(kAppId) / "settings.json.unreadable";
        bool as_owner_only = false;  // root reads a file whatever its mode
    };
    const auto valid = [&](const fs::path& at) { write_file(at, R"({"jpg_quality": 50})"); };
    const fs::path app = kAppId;
    // A file that was read gives quality 50 and the defaults give 90, so the number tells which
    // happened. The FIFO has no writer, so an ordinary blocking open for reading would hang the
    // test.
    const Case cases[] = {
        {"missing", [] {}, 90, app / "settings.json", std::nullopt, {}},
        {"valid", [&] { valid(file()); }, 50, app / "settings.json", std::nullopt, {}},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(file().c_str(), 0600), 0); }, 90, app / "settings.json", "", {kKeptLine},
         fs::file_type::fifo},
        {"folder", [&] { fs::create_directories(file() / "inside"); }, 90, app / "settings.json", "", {kKeptLine},
         fs::file_type::directory},
        {"link loop", [&] { fs::create_symlink(file(), file()); }, 90, app / "settings.json", "", {kKeptLine},
         fs::file_type::symlink},
        {"unreadable to its owner",
         [&] {
             valid(file());
             fs::permissions(file(), fs::perms::none);
         },
         90, app / "settings.json", R"({"jpg_quality": 50})", {kKeptLine}, fs::file_type::regular,
         app / "settings.json.unreadable", true},
        {"at the size limit", [&] { write_file(file(), padded_settings(kMaxSettingsFileBytes)); }, 50,
         app / "settings.json", std::nullopt, {}},
        {"over the size limit", [&] { write_file(file(), padded_settings(kMaxSettingsFileBytes + 1)); }, 90,
         app / "settings.json", padded_settings(kMaxSettingsFileBytes + 1), {kKeptLine}},
        {"link to a valid file",
         [&] {
             valid(elsewhere());
             fs::create_symlink(elsewhere(), file());
         },
         50, "dotfiles/veltrox.json", std::nullopt, {}},
        {"relative link to a valid file",
         [&] {
             valid(elsewhere());
             // Resolved from the folder that holds the link, not from the working directory.
             fs::create_symlink("../dotfiles/veltrox.json", file());
         },
         50, "dotfiles/veltrox.json", std::nullopt, {}},
        {"link to nothing", [&] { fs::create_symlink(elsewhere(), file()); }, 90, "dotfiles/veltrox.json",
         std::nullopt, {}},
        {"link to nothing in a missing folder",
         [&] {
             // With the target's folder gone too, the first change has to create it before it can
             // write there.
             fs::remove_all(elsewhere().parent_path());
             fs::create_symlink(elsewhere(), file());
         },
         90, "dotfiles/veltrox.json", std::nullopt, {}},
        {"NUL then garbage", [&] { write_file(file(), kNulThenGarbage); }, 90, app / "settings.json", kNulThenGarbage,
         {kKeptLine}},
        {"trailing garbage, an older copy is replaced",
         [&] {
             write_file(kept(), "older");
             write_file(file(), R"({"jpg_quality": 50} x)");
         },
         90, app / "settings.json", R"({"jpg_quality": 50} x)", {kKeptLine}},
        {"link to a malformed file: moved aside beside it",
         [&] {
             // Well-formed JSON, but 300 is not accepted as a quality, and that one value makes
             // the whole file count as unreadable.
             write_file(elsewhere(), R"({"jpg_quality": 300})");
             fs::create_symlink(elsewhere(), file());
         },
         90, "dotfiles/veltrox.json", R"({"jpg_quality": 300})", {kKeptTargetLine}, fs::file_type::regular,
         "dotfiles/veltrox.json.unreadable"},
        {"empty file", [&] { write_file(file(), ""); }, 90, app / "settings.json", "", {kKeptLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.as_owner_only && geteuid() == 0) continue;
        // The cases share one test folder, so both places are emptied before each case arranges
        // its own state.
        fs::remove_all(folder());
        fs::remove_all(elsewhere().parent_path());
        fs::create_directories(folder());
        fs::create_directories(elsewhere().parent_path());
        c.arrange();
        // Has to be read before the first change, which moves a looping link away.
        const bool was_link = fs::is_symlink(file());
        DiagnosticLines diagnostics;

        auto store = std::move(*load_settings_store(folders));
        EXPECT_EQ(int{store->snapshot().value().jpg_quality}, c.loaded_quality);
        EXPECT_TRUE(diagnostics.snapshot().empty()) << "loading says nothing";

        const fs::path kept_at = dir.path() / c.kept_at;
        // `symlink_status` looks at the entry itself, so a kept link loop is seen as a link. Read
        // permission is added first because the file whose mode was cleared could not be read back
        // otherwise.
        auto kept_as_it_was = [&] {
            EXPECT_EQ(fs::symlink_status(kept_at).type(), c.kept_type);
            if (c.kept_type == fs::file_type::regular) {
                fs::permissions(kept_at, fs::perms::owner_read, fs::perm_options::add);
                EXPECT_EQ(read_file(kept_at), *c.kept);
            }
        };

        ASSERT_TRUE(store->change([](Settings& s) { s.jpg_quality = 60; }));
        EXPECT_EQ(int{load_settings(dir.path() / c.written).jpg_quality}, 60);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / c.written)));
        EXPECT_EQ(fs::is_symlink(file()), was_link && c.kept_type != fs::file_type::symlink)
            << "a link stays a link unless it was what could not be followed";
        if (c.kept) {
            kept_as_it_was();
        } else {
            // `symlink_status` also finds a link that points nowhere, which `exists` on the plain
            // path would miss.
            EXPECT_FALSE(fs::exists(fs::symlink_status(kept())));
            EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere().string() + ".unreadable")));
        }

        // Only the first rewrite moves anything aside: the second replaces the app's own file.
        ASSERT_TRUE(store->change([](Settings& s) { s.jpg_quality = 70; }));
        EXPECT_EQ(load_settings(file()).jpg_quality, 70);
        if (c.kept) kept_as_it_was();
        // Compared after both changes, so a second report from the second change would show here.
        EXPECT_EQ(diagnostics.snapshot(), c.lines);
        for (const fs::path& f : {folder(), elsewhere().parent_path()})
            for (const auto& entry : fs::directory_iterator(f))
                EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

// A file cannot be renamed over a folder, so the folder at the kept name makes the move fail. The
// store still holds the refused change: the next one that succeeds writes `auto_save` along with
// the new quality.
TEST_F(SettingsFileStates, AFailedMoveLeavesTheUnreadableFileNamesItAndIsTriedAgain) {
    fs::create_directories(folder());
    write_file(file(), "{typo");
    fs::create_directories(kept() / "inside");
    DiagnosticLines diagnostics;
    auto store = std::move(*load_settings_store(folders));

    auto refused = store->change([](Settings& s) { s.auto_save = true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "읽을 수 없는 설정 파일을 옮기지 못했습니다(" + file().string() + "): Is a directory");
    EXPECT_EQ(read_file(file()), "{typo") << "not replaced unless moved aside";
    // The failure reaches the caller as an error; the diagnostic line comes only with a move that
    // worked.
    EXPECT_TRUE(diagnostics.snapshot().empty());

    fs::remove_all(kept());
    ASSERT_TRUE(store->change([](Settings& s) { s.jpg_quality = 40; }));
    EXPECT_EQ(read_file(kept()), "{typo");
    Settings expected;
    expected.auto_save = true;
    expected.jpg_quality = 40;
    EXPECT_EQ(load_settings(file()), expected);
    EXPECT_EQ(diagnostics.snapshot(), std::vector<std::string>{kKeptLine});
}

}  // namespace
}  // namespace veltrox
