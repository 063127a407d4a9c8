#pragma once
#include "platform/known_folders.h"

namespace veltrox {

// XDG user folders: XDG_PICTURES_DIR (else ~/Pictures) and $XDG_CONFIG_HOME (else ~/.config).
class XdgKnownFolders final : public KnownFolders {
public:
    Result<std::filesystem::path> pictures() override;
    Result<std::filesystem::path> config_home() override;
};

}  // namespace veltrox
