#include "windows/win32_known_folders.h"

#include <windows.h>
// After windows.h, which its macros need.
#include <knownfolders.h>
#include <shlobj.h>

#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

// Asked fresh each time: the user may move the folder while we run.
Result<std::filesystem::path> known_folder(const KNOWNFOLDERID& id, const char* unknown) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    if (FAILED(result)) {
        CoTaskMemFree(path);
        return fail(std::string(unknown) + ": " + win32_error_text(static_cast<DWORD>(result)));
    }
    std::filesystem::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

Result<std::filesystem::path> Win32KnownFolders::pictures() {
    return known_folder(FOLDERID_Pictures, "사진 폴더를 알 수 없습니다");
}

Result<std::filesystem::path> Win32KnownFolders::config_home() {
    return known_folder(FOLDERID_RoamingAppData, "설정 폴더를 알 수 없습니다");
}

}  // namespace veltrox
