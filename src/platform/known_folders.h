#pragma once
#include <filesystem>

#include "base/result.h"

namespace veltrox {

class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    virtual Result<std::filesystem::path> pictures() = 0;
    // The per-user folder that holds the application's configuration folder.
    virtual Result<std::filesystem::path> config_home() = 0;
};

}  // namespace veltrox
