/*
 * Checks the folder lookups against the user's real Windows settings. MovedPictures changes the
 * registry entry for the Pictures folder and puts it back in its destructor, so the test can ask
 * before, during and after the move. The configuration folder is compared with the APPDATA
 * variable.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "fakes/temp_dir.h"
#include "windows/win32_known_folders.h"

namespace veltrox {
namespace {

constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Points the user's Pictures folder elsewhere for the test's length, as the user can in Explorer.
class MovedPictures {
public:
    explicit MovedPictures(const std::filesystem::path& to) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD size = sizeof saved_;
        // The raw data and its type are kept, so a value with unexpanded variables goes back just
        // as it was.
        had_ = RegQueryValueExW(key_, L"My Pictures", nullptr, &type_, reinterpret_cast<BYTE*>(saved_), &size) ==
               ERROR_SUCCESS;
        saved_size_ = size;
        const std::wstring path = to.wstring();
        // The size is in bytes and includes the closing NUL.
        RegSetValueExW(key_, L"My Pictures", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    ~MovedPictures() {
        if (had_) {
            RegSetValueExW(key_, L"My Pictures", 0, type_, reinterpret_cast<const BYTE*>(saved_), saved_size_);
        } else {
            // There was no value before, so restoring means deleting the one written here.
            RegDeleteValueW(key_, L"My Pictures");
        }
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD type_ = REG_EXPAND_SZ;
    wchar_t saved_[MAX_PATH * 2] = {};
    DWORD saved_size_ = 0;
};

TEST(Win32KnownFolders, PicturesFollowsTheUsersChoiceEachTimeItIsAsked) {
    Win32KnownFolders folders;
    auto before = folders.pictures();
    ASSERT_TRUE(before) << before.error();
    EXPECT_TRUE(before->is_absolute());
    TempDir dir;
    const auto moved = dir.path() / L"내 사진";
    std::filesystem::create_directory(moved);
    {
        MovedPictures pictures(moved);
        // The same object is asked again, so a path remembered from the first call would fail
        // here.
        auto now = folders.pictures();
        ASSERT_TRUE(now) << now.error();
        // Compares the folders themselves rather than the spelling of their paths, and needs both
        // to exist.
        EXPECT_TRUE(std::filesystem::equivalent(*now, moved)) << now->string();
    }
    // The inner scope has ended, so the old setting is back before this call.
    EXPECT_EQ(folders.pictures(), before);
}

TEST(Win32KnownFolders, ConfigHomeIsTheRoamingApplicationDataFolder) {
    Win32KnownFolders folders;
    auto config = folders.config_home();
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(std::filesystem::is_directory(*config));
    wchar_t appdata[MAX_PATH];
    // Zero would mean that the variable is missing, leaving nothing to compare with.
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH), 0u);
    EXPECT_TRUE(std::filesystem::equivalent(*config, appdata));
}

}  // namespace
}  // namespace veltrox
