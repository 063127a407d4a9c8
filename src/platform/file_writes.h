#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace veltrox {

// Creates or replaces a file with exactly these bytes; with `synced`, they are on
// disk before this returns. Errors are the system's own text.
Status write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool synced);

// Puts a folder's entries (a rename, say) on disk; file systems that cannot do it are not an error.
Status sync_folder(const std::filesystem::path& folder);

}  // namespace veltrox
