#pragma once
#include "platform/known_folders.h"

namespace veltrox {

// The shell's known folders: Pictures and the roaming application data folder.
class Win32KnownFolders final : public KnownFolders {
public:
    Result<std::filesystem::path> pictures() override;
    Result<std::filesystem::path> config_home() override;
};

}  // namespace veltrox
