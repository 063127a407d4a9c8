#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace veltrox {

// The folder and every missing parent; an existing folder is fine. Errors are the system's own text.
Status create_folders(const std::filesystem::path& folder);

// Creates or replaces a file with exactly these bytes. Errors are the system's own text.
Status write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Writes `<path>.tmp`, puts it on disk, renames it over `path` and puts the folder's entry
// on disk, so a crash leaves the old or the new complete file. The folder must exist. On a
// failed rename the temporary file stays. Errors are the system's own text.
Status replace_file_durably(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace veltrox
