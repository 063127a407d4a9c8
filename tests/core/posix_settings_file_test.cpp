/*
 * Runs the shared settings-file cases on things only POSIX offers: FIFOs, symbolic links and file
 * modes. Each row sets up one state of the settings path and names the quality then in force, the
 * path concerned and what is kept aside. The rows are only data until run() receives them at the
 * end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings_file_cases.h"

namespace veltrox {
namespace {

// Names the link's target, not the link: when the linked file is bad, the target is what gets
// renamed.
const std::string kKeptTargetLine = "veltrox.json could not be read; kept as veltrox.json.unreadable";

// FIFOs, file modes and links: what only POSIX file systems offer the settings path.
TEST_F(SettingsFileStates, FifosLinksAndModesAreFollowedOrMovedAside) {
    const fs::path app = kAppId;
    // 50 is the quality a valid file holds, and 90 is what applies when nothing usable was read.
    // Rows that move something aside give its content and a log line; the others have nullopt and
    // no lines. A plain blocking open of a FIFO for reading waits for a writer, so a loader doing
    // that would hang in the first row.
    std::vector<Case> cases = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(file().c_str(), 0600), 0); }, 90, app / "settings.json", "", {kKeptLine},
         fs::file_type::fifo},
        {"link loop", [&] { fs::create_symlink(file(), file()); }, 90, app / "settings.json", "", {kKeptLine},
         fs::file_type::symlink},
        {"link to a valid file",
         [&] {
             valid(elsewhere());
             fs::create_symlink(elsewhere(), file());
         },
         50, "dotfiles/veltrox.json", std::nullopt, {}},
        {"relative link to a valid file",
         [&] {
             valid(elsewhere());
             // A relative target is resolved from the folder that holds the link, not from the
             // working directory.
             fs::create_symlink("../dotfiles/veltrox.json", file());
         },
         50, "dotfiles/veltrox.json", std::nullopt, {}},
        {"link to nothing", [&] { fs::create_symlink(elsewhere(), file()); }, 90, "dotfiles/veltrox.json",
         std::nullopt, {}},
        {"link to nothing in a missing folder",
         [&] {
             fs::remove_all(elsewhere().parent_path());
             fs::create_symlink(elsewhere(), file());
         },
         90, "dotfiles/veltrox.json", std::nullopt, {}},
        {"link to a malformed file: moved aside beside it",
         [&] {
             // The JSON parses, but 300 is not accepted as a quality, so the file is treated as
             // unreadable.
             write_file(elsewhere(), R"({"jpg_quality": 300})");
             fs::create_symlink(elsewhere(), file());
         },
         90, "dotfiles/veltrox.json", R"({"jpg_quality": 300})", {kKeptTargetLine}, fs::file_type::regular,
         "dotfiles/veltrox.json.unreadable"},
    };
    // Root reads a file whatever its mode.
    if (geteuid() != 0) {
        cases.push_back({"unreadable to its owner",
                         [&] {
                             // The content is valid and holds 50, yet 90 is expected, because the
                             // mode alone prevents reading it.
                             valid(file());
                             fs::permissions(file(), fs::perms::none);
                         },
                         90, app / "settings.json", R"({"jpg_quality": 50})", {kKeptLine}});
    }
    run(cases);
}

}  // namespace
}  // namespace veltrox
