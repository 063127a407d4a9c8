#include "core/save_places.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace veltrox {
namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

}  // namespace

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

Result<std::filesystem::path> unique_save_path(const std::filesystem::path& folder, std::string_view name) {
    const size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
    for (uint64_t n = 1;; ++n) {
        std::filesystem::path candidate =
            folder / (n == 1 ? std::string(name)
                             : std::string(stem) + "-" + std::to_string(n) + std::string(extension));
        errno = 0;
        // "x": created only if nothing is there, so a file made by another program is never replaced.
        std::FILE* file = std::fopen(candidate.c_str(), "wbx");
        if (file) {
            if (std::fclose(file) != 0) return fail(system_error_text(errno));
            return candidate;
        }
        if (errno != EEXIST) return fail(system_error_text(errno));
    }
}

}  // namespace veltrox
