/*
 * Serves fixed folder paths from public fields without touching the disk; being results, the
 * fields can also be set to failures.
 */
#pragma once
#include <filesystem>

#include "platform/known_folders.h"

namespace veltrox {

class FakeKnownFolders final : public KnownFolders {
public:
    Result<std::filesystem::path> pictures_folder = std::filesystem::path("/home/user/Pictures");
    Result<std::filesystem::path> config_folder = std::filesystem::path("/home/user/.config");

    Result<std::filesystem::path> pictures() override { return pictures_folder; }
    Result<std::filesystem::path> config_home() override { return config_folder; }
};

}  // namespace veltrox
