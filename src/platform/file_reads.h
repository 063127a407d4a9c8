#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace veltrox {

// The first `max_bytes` bytes of the file at `path`, all of it when shorter. Errors are the system's own text.
Result<std::string> read_file_start(const std::filesystem::path& path, size_t max_bytes);

}  // namespace veltrox
