#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "base/result.h"
#include "platform/file_writes.h"

namespace veltrox {

inline std::string numbered(uint64_t n) { return n == 1 ? "shot.png" : "shot-" + std::to_string(n) + ".png"; }

// Every way of writing, failing at the rename or in the middle of the bytes, keeps what was there
// and leaves no temporary file behind.
struct Writer {
    const char* name;
    std::function<Status(const std::filesystem::path& target, std::span<const uint8_t>)> write;
};

inline const Writer kWriters[] = {
    {"new file",
     [](const std::filesystem::path& target, std::span<const uint8_t> bytes) -> Status {
         auto path = write_new_file(target.parent_path(), [&](uint64_t) { return target.filename().string(); }, bytes);
         if (!path) return fail(path.error());
         return {};
     }},
    {"replace beside", [](const auto& target, auto bytes) { return replace_file_durably(target, bytes); }},
    {"replace fresh",
     [](const auto& target, auto bytes) { return replace_file_durably(target, bytes, TempName::fresh); }},
};

// Older than a sweep spares.
inline void make_old(const std::filesystem::path& path) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - kStaleTempAge -
                                               std::chrono::seconds(5));
}

}  // namespace veltrox
