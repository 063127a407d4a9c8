#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "platform/known_folders.h"

namespace veltrox {

inline constexpr const char* kNoSaveFolderText = "저장 폴더를 정할 수 없습니다";
inline constexpr const char* kQuickSaveSubfolder = "veltrox";

std::optional<std::filesystem::path> default_quick_save_folder(KnownFolders* folders);
Result<std::filesystem::path> resolve_quick_save_folder(const std::optional<std::filesystem::path>& quick_save_dir,
                                                        KnownFolders* folders);

// Creates the file exclusively (name, then name-2, name-3, ...) and returns its path; the
// file exists and is empty, so a file appearing meanwhile is never overwritten. The caller
// writes into it and should remove it if that write fails. Fails with the system's text
// for anything but an existing entry (missing folder, no permission).
Result<std::filesystem::path> unique_save_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace veltrox
