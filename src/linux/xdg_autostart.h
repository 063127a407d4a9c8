#pragma once
#include <filesystem>
#include <string>

#include "platform/autostart.h"

namespace veltrox {

// Start at login as an XDG autostart entry `veltrox.desktop`. The entry in the user's folder
// decides when there is one; otherwise the machine-wide one does.
class XdgAutostart final : public Autostart {
public:
    // Usually $XDG_CONFIG_HOME/autostart (or why it is unknown) and /etc/xdg/autostart;
    // `program` is what the entry runs.
    XdgAutostart(const Result<std::filesystem::path>& user_folder, const std::filesystem::path& system_folder,
                 std::filesystem::path program);
    Result<bool> enabled() override;
    Status set_enabled(bool enabled) override;

private:
    Result<std::filesystem::path> user_entry_;
    std::filesystem::path system_entry_;
    std::filesystem::path program_;
};

// The Exec= value that runs `program` without arguments, quoted as desktop entries require
// (before the key file's own escaping of backslashes).
std::string desktop_exec_value(const std::filesystem::path& program);

}  // namespace veltrox
