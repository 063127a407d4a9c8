/*
 * Switches start at login on and off through registry values and reports the combined state of
 * both hives. The entry counts as enabled when either hive has the Run value and neither hive's
 * approval record marks it as switched off. Enabling prefers the machine hive and falls back to
 * the user's, while disabling tries to remove the value from both. Registry calls pass their
 * status codes up, and the public methods turn them into error text.
 */
#include "windows/win32_autostart.h"

#include <array>

#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovedKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The system's record of an entry that is on and was never switched off.
constexpr std::array<BYTE, 12> kApprovedOn = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

bool missing(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// Closes the registry key on every return path. Use out() for one open per object, since a second
// would overwrite the handle without closing the first.
class Key {
public:
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Whether the Run value exists in the hive; a missing key or value is no failure.
LSTATUS run_value_exists(HKEY hive, const std::wstring& entry, bool& exists) {
    // With no data buffer the call only tests for the value, whatever its type.
    const LSTATUS status = RegGetValueW(hive, kRunKey, entry.c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr);
    exists = status == ERROR_SUCCESS;
    return exists || missing(status) ? ERROR_SUCCESS : status;
}

// Whether the hive's approval record says the entry was switched off: a value whose last 8 bytes
// (the time it was switched off) are not all zero.
LSTATUS switched_off(HKEY hive, const std::wstring& entry, bool& off) {
    std::array<BYTE, 64> record{};
    DWORD size = record.size();
    const LSTATUS status = RegGetValueW(hive, kApprovedKey, entry.c_str(), RRF_RT_ANY, nullptr, record.data(), &size);
    off = false;
    if (missing(status)) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    // A record too short to hold the time counts as not switched off, as does a missing one.
    if (size < 8) return ERROR_SUCCESS;
    // For a 12-byte record this checks bytes 4 to 11. The leading 2 in kApprovedOn lies outside
    // that range, so that record reads as on; a single nonzero byte within it reads as off.
    for (DWORD i = size - 8; i < size; ++i) off = off || record[i] != 0;
    return ERROR_SUCCESS;
}

std::string registry_error(LSTATUS status) { return win32_error_text(static_cast<DWORD>(status)); }

LSTATUS write_run_value(HKEY hive, const std::wstring& entry, const std::wstring& command) {
    Key run;
    // Opens the key or creates it when absent; an existing value of the same name is then
    // overwritten.
    LSTATUS status = RegCreateKeyExW(hive, kRunKey, 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                                     nullptr, run.out(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    // The size is in bytes and includes the terminating null: with 2-byte wchar_t, 10 characters
    // give (10 + 1) * 2 = 22.
    return RegSetValueExW(run.get(), entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
}

// Only where the system keeps a start-up list already.
LSTATUS approve(HKEY hive, const std::wstring& entry) {
    Key approved;
    LSTATUS status = RegOpenKeyExW(hive, kApprovedKey, 0, KEY_SET_VALUE, approved.out());
    if (missing(status)) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    return RegSetValueExW(approved.get(), entry.c_str(), 0, REG_BINARY, kApprovedOn.data(), kApprovedOn.size());
}

// A value that is already gone counts as success, so deleting twice is no error.
LSTATUS delete_run_value(HKEY hive, const std::wstring& entry) {
    const LSTATUS status = RegDeleteKeyValueW(hive, kRunKey, entry.c_str());
    return missing(status) ? ERROR_SUCCESS : status;
}

}  // namespace

// The hive handles are borrowed: they must stay open while this object is used, and nothing here
// closes them.
Win32Autostart::Win32Autostart(HKEY machine, HKEY user, std::wstring entry, const std::filesystem::path& program)
    : machine_(machine), user_(user), entry_(std::move(entry)), command_(program.wstring() + L" ") {}

Result<bool> Win32Autostart::enabled() {
    bool in_machine = false, in_user = false;
    LSTATUS status = run_value_exists(machine_, entry_, in_machine);
    // The user hive is read only if the machine hive has no such value, as one is enough.
    if (status == ERROR_SUCCESS && !in_machine) status = run_value_exists(user_, entry_, in_user);
    if (status != ERROR_SUCCESS) return fail(registry_error(status));
    if (!in_machine && !in_user) return false;
    // Both approval lists are checked wherever the value was found, and one record that says off
    // decides the answer.
    for (HKEY hive : {machine_, user_}) {
        bool off = false;
        if (status = switched_off(hive, entry_, off); status != ERROR_SUCCESS) return fail(registry_error(status));
        if (off) return false;
    }
    return true;
}

Status Win32Autostart::set_enabled(bool enabled) { return enabled ? enable() : disable(); }

Status Win32Autostart::enable() {
    HKEY hive = machine_;
    LSTATUS status = write_run_value(hive, entry_, command_);
    // Only a refusal for lack of rights leads to the user hive; other errors are reported. The
    // approval then goes to the hive that took the value.
    if (status == ERROR_ACCESS_DENIED) {
        hive = user_;
        status = write_run_value(hive, entry_, command_);
    }
    if (status == ERROR_SUCCESS) status = approve(hive, entry_);
    if (status != ERROR_SUCCESS) return fail(registry_error(status));
    return {};
}

Status Win32Autostart::disable() {
    // Refused machine-wide: only the user's own value can go.
    LSTATUS status = delete_run_value(machine_, entry_);
    if (status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED) status = delete_run_value(user_, entry_);
    if (status != ERROR_SUCCESS) return fail(registry_error(status));
    return {};
}

}  // namespace veltrox
