#pragma once
#include "linux/ui_thread.h"
#include "platform/dialogs.h"

namespace veltrox {

// GtkFileChooserNative: the desktop's own dialog through a portal where one
// runs, GTK's dialog otherwise. Callers wait off the UI thread.
class GtkDialogs final : public Dialogs {
public:
    // Constructed on the UI thread.
    GtkDialogs() = default;
    Result<std::optional<std::filesystem::path>> save_file(const SaveDialogOptions& options) override;
    Result<std::optional<std::filesystem::path>> pick_folder(const std::string& title) override;

private:
    UiThread ui_;
};

}  // namespace veltrox
