#pragma once
#include <windows.h>

#include "platform/dialogs.h"
#include "windows/win32_ui_thread.h"

namespace veltrox {

// The shell's item dialogs (IFileSaveDialog, IFileOpenDialog picking folders), shown modal on the
// UI thread, whose loop keeps serving the app's other windows meanwhile. Callers wait off the UI
// thread. Answers are file-system paths: items without one are not offered.
class Win32Dialogs final : public Dialogs {
public:
    // Joins the UI thread to a single-threaded COM apartment, which the dialogs need.
    explicit Win32Dialogs(Win32UiThread& ui);
    ~Win32Dialogs() override;
    Win32Dialogs(const Win32Dialogs&) = delete;
    Win32Dialogs& operator=(const Win32Dialogs&) = delete;

    Result<std::optional<std::filesystem::path>> save_file(const SaveDialogOptions& options) override;
    Result<std::optional<std::filesystem::path>> pick_folder(const std::string& title) override;

private:
    Win32UiThread& ui_;
    HRESULT com_ = E_FAIL;  // of CoInitializeEx, so only a successful join is undone
};

}  // namespace veltrox
