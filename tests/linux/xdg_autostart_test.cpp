// Start at login as XDG autostart entries in temporary folders, read back by GLib's own
// desktop-entry code.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gio/gdesktopappinfo.h>

#include "linux/xdg_autostart.h"

namespace veltrox {
namespace {

namespace fs = std::filesystem;

// A minimal enabled entry. It ends with a newline so that tests can append further keys to the
// same group.
constexpr const char* kOn = "[Desktop Entry]\nType=Application\nName=veltrox\nExec=/usr/bin/veltrox\n";

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected text fails instead of throwing.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next line runs. An existing file is replaced.
    std::ofstream(path) << text;
}

class Folders {
public:
    Folders() {
        // The process id separates test processes running at once, and the counter separates the
        // tests within one process.
        root_ = fs::temp_directory_path() / ("veltrox-autostart-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~Folders() { fs::remove_all(root_); }
    // Only a path: neither autostart folder exists until a test or the code under test creates it.
    fs::path user() const { return root_ / "config" / "autostart"; }
    fs::path system() const { return root_ / "etc" / "autostart"; }
    fs::path user_entry() const { return user() / "veltrox.desktop"; }
    fs::path system_entry() const { return system() / "veltrox.desktop"; }
    fs::path root() const { return root_; }
    // GLib loads an entry only when its program exists.
    XdgAutostart autostart(const fs::path& program = "/usr/bin/true") const {
        return XdgAutostart(user(), system(), program);
    }

private:
    fs::path root_;
    // Shared by all instances and raised before use, so the first folder ends in 1.
    static inline int count_ = 0;
};

struct EntryState {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::optional<std::string> user;    // the per-user file, if any
    std::optional<std::string> system;  // the machine-wide file, if any
    bool enabled;
};

class XdgAutostartState : public testing::TestWithParam<EntryState> {};

TEST_P(XdgAutostartState, QueryFollowsTheFiles) {
    Folders folders;
    const EntryState& state = GetParam();
    if (state.user) write_text(folders.user_entry(), *state.user);
    if (state.system) write_text(folders.system_entry(), *state.system);
    // The result has two layers: whether the state could be determined at all, and then whether
    // autostart is on. Each is checked separately.
    auto enabled = folders.autostart().enabled();
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_EQ(*enabled, state.enabled);
}

// A std::string, because two character pointers cannot be joined with + in the table below.
const std::string on = kOn;

// A user file decides alone whenever there is one, and the machine-wide file counts only without
// it. Even an unparsable user file hides an enabled machine-wide entry. Either Hidden=true or the
// GNOME flag set to false is enough to turn an entry off.
INSTANTIATE_TEST_SUITE_P(
    XdgAutostartFiles, XdgAutostartState,
    testing::Values(EntryState{"absent", std::nullopt, std::nullopt, false},                             //
                    EntryState{"on", on, std::nullopt, true},                                            //
                    EntryState{"hidden", on + "Hidden=true\n", std::nullopt, false},                     //
                    EntryState{"not_hidden", on + "Hidden=false\n", std::nullopt, true},                 //
                    EntryState{"gnome_flag_false", on + "X-GNOME-Autostart-enabled=false\n", std::nullopt, false},
                    EntryState{"gnome_flag_true", on + "X-GNOME-Autostart-enabled=true\n", std::nullopt, true},
                    EntryState{"machine_wide_only", std::nullopt, on, true},                             //
                    EntryState{"machine_wide_hidden", std::nullopt, on + "Hidden=true\n", false},        //
                    EntryState{"machine_wide_and_user_hidden", on + "Hidden=true\n", on, false},         //
                    EntryState{"user_on_over_machine_wide_hidden", on, on + "Hidden=true\n", true},      //
                    EntryState{"unparsable_user_entry", "not a desktop entry\n", on, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XdgAutostart, AFolderThatCannotBeReadMakesTheStateUnknownAndRefusesChanges) {
    Folders folders;
    // Even root cannot look inside a file; a permission bit would not stop it.
    write_text(folders.user(), "not a folder");
    XdgAutostart autostart = folders.autostart();
    // Checks that there is an error and no value; a plain "off" answer would fail here.
    EXPECT_FALSE(autostart.enabled());
    EXPECT_FALSE(autostart.set_enabled(true));
    // The refused change must leave what stands in the folder's place untouched.
    EXPECT_EQ(read_text(folders.user()), "not a folder");

    // The user folder can be passed as an error instead of a path. Its message must come back
    // unchanged from enabled(), and switching is refused even in the off direction.
    XdgAutostart without_home(fail("홈 폴더를 알 수 없습니다"), folders.system(), "/opt/veltrox/veltrox");
    auto unknown = without_home.enabled();
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "홈 폴더를 알 수 없습니다");
    EXPECT_FALSE(without_home.set_enabled(false));
}

TEST(XdgAutostart, SwitchingOnAndOffWritesRemovesOrHidesTheUserEntry) {
    Folders folders;
    XdgAutostart autostart = folders.autostart();

    // The user folder does not exist yet.
    ASSERT_TRUE(autostart.set_enabled(true));
    // Comparing with true holds only when there is a value and it is true, so an error fails as
    // well.
    EXPECT_EQ(autostart.enabled(), true);
    // The deleter runs only for a non-null pointer, so a null result from GLib, for an entry it
    // rejects, needs no special care.
    std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> info(
        g_desktop_app_info_new_from_filename(folders.user_entry().c_str()), &g_object_unref);
    ASSERT_TRUE(info) << read_text(folders.user_entry());
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info.get())), "veltrox");
    // No temporary file may stay beside the finished entry.
    EXPECT_FALSE(fs::exists(folders.user_entry().string() + ".tmp"));

    ASSERT_TRUE(autostart.set_enabled(false));
    // With no machine-wide entry to override, switching off removes the user file instead of
    // hiding it.
    EXPECT_FALSE(fs::exists(folders.user_entry()));
    EXPECT_EQ(autostart.enabled(), false);
    ASSERT_TRUE(autostart.set_enabled(false)) << "switching off what is off";

    // A machine-wide entry is hidden for this user, and shows again when switched on.
    write_text(folders.system_entry(), kOn);
    // Removing the user file would not be enough now, since the machine-wide entry would then
    // apply. A user entry with Hidden=true has to override it.
    ASSERT_TRUE(autostart.set_enabled(false));
    EXPECT_EQ(autostart.enabled(), false);
    EXPECT_NE(read_text(folders.user_entry()).find("Hidden=true"), std::string::npos);
    // The machine-wide file belongs to all users and must stay as it was.
    EXPECT_EQ(read_text(folders.system_entry()), kOn);
    ASSERT_TRUE(autostart.set_enabled(true));
    EXPECT_EQ(autostart.enabled(), true);
    // The key must be gone entirely, not just set to false.
    EXPECT_EQ(read_text(folders.user_entry()).find("Hidden"), std::string::npos);

    // A GNOME switch turned off elsewhere is replaced by switching on here.
    write_text(folders.user_entry(), on + "X-GNOME-Autostart-enabled=false\n");
    ASSERT_TRUE(autostart.set_enabled(true));
    EXPECT_EQ(autostart.enabled(), true);
}

TEST(XdgAutostart, TheEntryRunsAProgramWhosePathNeedsQuoting) {
    Folders folders;
    // No '%': GLib looks for the program before undoing the "%%" that stands for it.
    const fs::path folder = folders.root() / "dir with \"quote\" 'single' back\\slash $HOME `date`";
    const fs::path program = folder / "run veltrox";
    const fs::path marker = folders.root() / "ran";
    fs::create_directories(folder);
    // The script writes the path it was started with to a temporary file and then renames it, so
    // the marker appears only once its content is complete. No newline is added, which allows an
    // exact comparison.
    write_text(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + ".tmp' && mv '" + marker.string() +
                            ".tmp' '" + marker.string() + "'\n");
    // The script must be executable, both for GLib to accept the entry and for the launch to work.
    fs::permissions(program, fs::perms::owner_all);

    XdgAutostart autostart = folders.autostart(program);
    ASSERT_TRUE(autostart.set_enabled(true));
    std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> info(
        g_desktop_app_info_new_from_filename(folders.user_entry().c_str()), &g_object_unref);
    ASSERT_TRUE(info) << read_text(folders.user_entry());
    GError* error = nullptr;
    // The launch returns without waiting for the program to finish, hence the polling that
    // follows.
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error))
        << (error ? error->message : "") << "\n" << read_text(folders.user_entry());
    // Waits at most 200 times 25 ms, about 5 seconds. If the marker never appears, the read below
    // gives an empty string and the comparison fails.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(read_text(marker), program.string()) << read_text(folders.user_entry());
}

TEST(XdgAutostart, APercentSignIsDoubledSoItIsNotAFieldCode) {
    // A single %u would be a field code for a URL, and %% stands for one literal percent sign. The
    // whole path is also put in double quotes.
    EXPECT_EQ(desktop_exec_value("/opt/100%u/veltrox"), "\"/opt/100%%u/veltrox\"");
}

}  // namespace
}  // namespace veltrox
