#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "core/utf8_text.h"

namespace veltrox {

// An absolute path on this system from UTF-8 text below its root: "/data/캡처" on POSIX, a path on
// the temporary folder's drive ("C:\data/캡처") on Windows.
inline std::filesystem::path absolute_path(std::string_view below_root) {
    return std::filesystem::temp_directory_path().root_path() / path_from_utf8(below_root);
}

// The same as text, as the settings show it.
inline std::string absolute_text(std::string_view below_root) { return path_display_text(absolute_path(below_root)); }

}  // namespace veltrox
