#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltrox {

// The folder and every missing parent; an existing folder is fine. Errors are the system's own text.
Status create_folders(const std::filesystem::path& folder);

// Where a replaced file's bytes wait until they are on disk.
enum class TempName {
    // `<path>.tmp`: for the program's own files, in folders nobody else writes.
    beside,
    // A fresh hidden name no other file can hold: for folders the user owns.
    fresh,
};

// Writes a temporary file in the folder of `path`, puts it on disk, renames it over `path` and
// puts the folder's entry on disk, so a crash leaves the old or the new complete file. The
// folder must exist. No temporary file stays after a failure. Errors are the system's own text.
Status replace_file_durably(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                            TempName temp = TempName::beside);

// A fresh temporary file is `.<name>.<12 lowercase hex digits>.tmp`, locked by its writer
// until it is closed. One that was not changed for this long and is locked by nobody was left by a
// killed writer.
inline constexpr std::chrono::minutes kStaleTempAge{5};
inline constexpr size_t kTempHexDigits = 12;
inline constexpr std::string_view kTempSuffix = ".tmp";

// Whether a file name (UTF-8) has the shape of a fresh temporary file.
inline bool is_fresh_temp_name(std::string_view name) {
    const size_t shortest = 3 + kTempHexDigits + kTempSuffix.size();  // a dot, one byte of name, a dot
    if (name.size() < shortest || name.front() != '.' || !name.ends_with(kTempSuffix)) return false;
    const size_t hex_start = name.size() - kTempSuffix.size() - kTempHexDigits;
    const std::string_view hex = name.substr(hex_start, kTempHexDigits);
    return name[hex_start - 1] == '.' && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes such leftovers from `folder`, only regular files of exactly that name shape; answers how
// many. A folder that cannot be listed removes nothing. Writing a fresh temporary file does this
// to its folder first.
size_t remove_stale_temps(const std::filesystem::path& folder);

// Writes the bytes to a fresh temporary file in `folder`, puts it on disk, then gives it the
// first of `name_for(1)`, `name_for(2)`, ... that nothing in the folder holds at that moment,
// never replacing anything, so each name holds nothing or a complete file. Answers the path.
// No temporary file stays after a failure. Errors are the system's own text.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             const std::function<std::string(uint64_t n)>& name_for,
                                             std::span<const uint8_t> bytes);

// Renames `from`, whatever it is, to `to` in the same folder, replacing a file there; a folder there
// refuses it (on POSIX only one that holds anything). Errors are the system's own text.
Status rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace veltrox
