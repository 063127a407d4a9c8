#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/known_folders.h"

namespace veltrox {

inline constexpr const char* kNoSaveFolderText = "저장 폴더를 정할 수 없습니다";
inline constexpr const char* kQuickSaveSubfolder = "veltrox";

std::optional<std::filesystem::path> default_quick_save_folder(KnownFolders* folders);
Result<std::filesystem::path> resolve_quick_save_folder(const std::optional<std::filesystem::path>& quick_save_dir,
                                                        KnownFolders* folders);

// Start-up: removes what saves killed in an earlier run left in the quick-save folder (`remove_stale_temps`).
void sweep_quick_save_folder(const std::optional<std::filesystem::path>& quick_save_dir, KnownFolders* folders);

// The name for the n-th try: the name itself, then name-2, name-3, ... before its extension.
std::string numbered_file_name(std::string_view name, uint64_t n);

// Writes the bytes under the first numbered name that nothing in the folder holds, never
// replacing a file, even one that appears meanwhile; answers the path. The name holds nothing
// or the complete file. Fails with the system's text (missing folder, no permission, no space).
Result<std::filesystem::path> write_unique_file(const std::filesystem::path& folder, std::string_view name,
                                                std::span<const uint8_t> bytes);

}  // namespace veltrox
