#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/autostart.h"

namespace veltrox {

// Start at login as a value of the Run key, machine-wide where that may be written and for the
// current user otherwise, honouring the system's start-up list (StartupApproved).
class Win32Autostart final : public Autostart {
public:
    // `machine` and `user` are the hives (HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER in the app);
    // `entry` names the value, `program` is what it runs.
    Win32Autostart(HKEY machine, HKEY user, std::wstring entry, const std::filesystem::path& program);
    Result<bool> enabled() override;
    Status set_enabled(bool enabled) override;

private:
    Status enable();
    Status disable();
    HKEY machine_;
    HKEY user_;
    std::wstring entry_;
    std::wstring command_;
};

}  // namespace veltrox
