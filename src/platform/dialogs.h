#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace veltrox {

struct SaveDialogOptions {
    std::string suggested_name;
    std::optional<std::filesystem::path> folder;
    std::string filter_name;     // e.g. "PNG 이미지"
    std::string filter_pattern;  // e.g. "*.png"
};

// Native dialogs; a cancelled dialog is an empty optional.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual Result<std::optional<std::filesystem::path>> save_file(const SaveDialogOptions& options) = 0;
    virtual Result<std::optional<std::filesystem::path>> pick_folder(const std::string& title) = 0;
};

}  // namespace veltrox
