/*
 * Decides where saved files go and how they are numbered. A configured folder wins, then a
 * subfolder of the user's pictures folder; with neither, resolving fails. The writing itself and
 * the removal of stale temporary files are left to the platform layer.
 */
#include "core/save_places.h"

#include "platform/file_writes.h"

namespace veltrox {

std::optional<std::filesystem::path> default_quick_save_folder(KnownFolders* folders) {
    if (!folders) return std::nullopt;
    auto pictures = folders->pictures();
    if (!pictures) return std::nullopt;
    return *pictures / kQuickSaveSubfolder;
}

Result<std::filesystem::path> resolve_quick_save_folder(const std::optional<std::filesystem::path>& quick_save_dir,
                                                        KnownFolders* folders) {
    if (quick_save_dir) return *quick_save_dir;
    if (auto folder = default_quick_save_folder(folders)) return *folder;
    return fail(kNoSaveFolderText);
}

void sweep_quick_save_folder(const std::optional<std::filesystem::path>& quick_save_dir, KnownFolders* folders) {
    // With no folder to resolve there is nothing to sweep, so the failure is ignored.
    if (auto folder = resolve_quick_save_folder(quick_save_dir, folders)) remove_stale_temps(*folder);
}

std::string numbered_file_name(std::string_view name, uint64_t n) {
    if (n == 1) return std::string(name);
    const size_t dot = name.rfind('.');
    // A leading dot does not start an extension: for n = 2, ".png" becomes ".png-2", while
    // "a.tar.gz" becomes "a.tar-2.gz".
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
    return std::string(stem) + "-" + std::to_string(n) + std::string(extension);
}

Result<std::filesystem::path> write_unique_file(const std::filesystem::path& folder, std::string_view name,
                                                std::span<const uint8_t> bytes) {
    // The lambda holds only a view of the name, so the caller's text must outlive its use.
    return write_new_file(folder, [name](uint64_t n) { return numbered_file_name(name, n); }, bytes);
}

}  // namespace veltrox
