/*
 * Asks GLib for each folder first and falls back to a path under the home folder when GLib gives
 * null or an empty string; no folder is created or checked for existence here.
 */
#include "linux/xdg_known_folders.h"

#include <glib.h>

namespace veltrox {

namespace {
Result<std::filesystem::path> home() {
    const char* dir = g_get_home_dir();
    if (!dir || !*dir) return fail("홈 폴더를 알 수 없습니다");
    return std::filesystem::path(dir);
}
}  // namespace

Result<std::filesystem::path> XdgKnownFolders::pictures() {
    // Read fresh each time: user-dirs.dirs may change while we run.
    g_reload_user_special_dirs_cache();
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES); dir && *dir) return std::filesystem::path(dir);
    auto base = home();
    // The home error passes on unchanged, so the caller gets its text instead of a relative path.
    if (!base) return base;
    return *base / "Pictures";
}

Result<std::filesystem::path> XdgKnownFolders::config_home() {
    const char* dir = g_get_user_config_dir();
    if (dir && *dir) return std::filesystem::path(dir);
    auto base = home();
    if (!base) return base;
    return *base / ".config";
}

}  // namespace veltrox
