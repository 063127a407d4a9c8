/*
 * Provides a fixture that takes start-up through a list of states of the settings path. For each
 * case, run empties the folders, lets the case arrange its files, loads the store and makes two
 * changes, then checks where the settings landed, what was moved aside and which diagnostic lines
 * appeared. The cases of one run share a temporary folder, and the path helpers all point into it.
 */
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/settings_store.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_folders.h"
#include "fakes/temp_dir.h"

namespace veltrox {

namespace fs = std::filesystem;

inline const std::string kKeptLine = "settings.json could not be read; kept as settings.json.unreadable";

// Start-up over every state the settings path can be in, then the first two changes.
class SettingsFileStates : public ::testing::Test {
protected:
    SettingsFileStates() { folders.config_folder = dir.path(); }

    fs::path folder() const { return dir.path() / kAppId; }
    fs::path file() const { return folder() / "settings.json"; }
    fs::path kept() const { return folder() / "settings.json.unreadable"; }
    // Lies outside the app's folder, so a case can put the real file behind a link that leads out
    // of it.
    fs::path elsewhere() const { return dir.path() / "dotfiles" / "veltrox.json"; }
    void valid(const fs::path& at) const { write_file(at, R"({"jpg_quality": 50})"); }

    struct Case {
        const char* name;
        // Called after both folders have been emptied and created again, so a case starts from
        // nothing but may remove them.
        std::function<void()> arrange;
        int loaded_quality;
        fs::path written;                  // relative to the test folder; where the first change lands
        std::optional<std::string> kept;  // what was moved aside: a regular file's text, or "" for other types
        std::vector<std::string> lines;
        fs::file_type kept_type = fs::file_type::regular;
        // Override this where the file is set aside in another place, such as beside a link's
        // target.
        fs::path kept_at = fs::path(kAppId) / "settings.json.unreadable";
    };

    // Loads, then makes the first two changes, from each case's state of the path.
    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            fs::remove_all(folder());
            fs::remove_all(elsewhere().parent_path());
            fs::create_directories(folder());
            fs::create_directories(elsewhere().parent_path());
            c.arrange();
            // Has to be read before the first change, which may replace the link.
            const bool was_link = fs::is_symlink(file());
            // Created before loading, so it would catch lines from there too, and fresh for each
            // case.
            DiagnosticLines diagnostics;

            auto store = std::move(*load_settings_store(folders));
            EXPECT_EQ(int{store->snapshot().value().jpg_quality}, c.loaded_quality);
            EXPECT_TRUE(diagnostics.snapshot().empty()) << "loading says nothing";

            const fs::path kept_at = dir.path() / c.kept_at;
            auto kept_as_it_was = [&] {
                // Looks at the entry itself: a link that was moved aside must still be a link.
                EXPECT_EQ(fs::symlink_status(kept_at).type(), c.kept_type);
                if (c.kept_type == fs::file_type::regular) {
                    // A case may have taken the read permission away to make the file unreadable,
                    // so it is restored before comparing the text.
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
                EXPECT_FALSE(fs::exists(fs::symlink_status(kept())));
                EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere().string() + ".unreadable")));
            }

            // Only the first rewrite moves anything aside: the second replaces the app's own file.
            ASSERT_TRUE(store->change([](Settings& s) { s.jpg_quality = 70; }));
            // Read through the settings path, so this also follows a link that was kept.
            EXPECT_EQ(load_settings(file()).jpg_quality, 70);
            if (c.kept) kept_as_it_was();
            // Compared after both changes, so a line repeated by the second one fails.
            EXPECT_EQ(diagnostics.snapshot(), c.lines);
            // Both folders are searched, because a write through a link may leave its temporary
            // file beside the target.
            for (const fs::path& f : {folder(), elsewhere().parent_path()})
                for (const auto& entry : fs::directory_iterator(f))
                    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        }
    }

    TempDir dir;
    FakeKnownFolders folders;
};

}  // namespace veltrox
