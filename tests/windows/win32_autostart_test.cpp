/*
 * Checks how the autostart setting is read from and written to the registry, without touching the
 * real start-up entries. Hives makes two keys under the current user that stand in for the machine
 * and user hives, and Win32Autostart is handed those instead of the real roots. The tests arrange
 * values through the static helpers, call enabled or set_enabled, and read the keys back with
 * run_value and record_of. A Hives object must exist before anything is arranged, because its
 * constructor wipes the whole test tree.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "windows/win32_autostart.h"

namespace veltrox {
namespace {

constexpr const wchar_t* kRun = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApproved = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const wchar_t* kEntry = L"veltrox";
const std::filesystem::path kProgram = L"C:\\Program Files\\veltrox\\veltrox.exe";

using Record = std::vector<BYTE>;
// Compared byte for byte with what set_enabled writes, so length and trailing zeros count.
const Record kOn = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Record kSwitchedOff = {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};

// Two stand-in hives under the test's own key, removed afterwards.
class Hives {
public:
    Hives() {
        // Clears what an interrupted earlier run may have left, so that each test starts from
        // empty hives.
        RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\veltrox-tests\\machine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &machine_, nullptr);
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\veltrox-tests\\user", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &user_, nullptr);
    }
    ~Hives() {
        // The handles are closed before the tree is deleted, so no open handle keeps a deleted key
        // around.
        RegCloseKey(machine_);
        RegCloseKey(user_);
        RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
    }
    HKEY machine() const { return machine_; }
    HKEY user() const { return user_; }

    // Writes by path from the current user's root, so a case can arrange values without a Hives
    // object in hand. Missing keys on the way are created.
    static void set(const wchar_t* hive, const wchar_t* key, DWORD type, const void* data, DWORD size) {
        const std::wstring path = std::wstring(L"Software\\veltrox-tests\\") + hive + L"\\" + key;
        RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), kEntry, type, data, size);
    }
    // Six bytes are two characters and the closing NUL at two bytes each.
    static void run(const wchar_t* hive) { set(hive, kRun, REG_SZ, L"x ", 6); }
    static void record(const wchar_t* hive, const Record& r) {
        set(hive, kApproved, REG_BINARY, r.data(), static_cast<DWORD>(r.size()));
    }
    // Creates the start-up list with no record in it, which is a different state from having no
    // list at all.
    static void approved_key(const wchar_t* hive) {
        const std::wstring path = std::wstring(L"Software\\veltrox-tests\\") + hive + L"\\" + kApproved;
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegCloseKey(key);
    }

private:
    static constexpr const wchar_t* kRoot = L"Software\\veltrox-tests";
    HKEY machine_ = nullptr;
    HKEY user_ = nullptr;
};

// Empty when the value is missing, is not a string or does not fit the buffer; the size passed is
// in bytes, not characters.
std::optional<std::wstring> run_value(HKEY hive) {
    wchar_t data[512];
    DWORD size = sizeof data;
    if (RegGetValueW(hive, kRun, kEntry, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return std::nullopt;
    return std::wstring(data);
}

std::optional<Record> record_of(HKEY hive) {
    Record data(64);
    DWORD size = static_cast<DWORD>(data.size());
    if (RegGetValueW(hive, kApproved, kEntry, RRF_RT_REG_BINARY, nullptr, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The call has put the real length into size, so the spare bytes go and whole records can be
    // compared.
    data.resize(size);
    return data;
}

TEST(Win32Autostart, TheQueryReadsTheRunValueAndTheSystemsStartUpList) {
    // A record that switches off in either list wins over one that is on in the other. The
    // three-byte record begins with 3 as kSwitchedOff does, yet it is ignored and the entry counts
    // as on. A record alone, with no run value, counts as off.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool on;
    } cases[] = {
        {"nothing registered", [] {}, false},
        {"the user's value, no start-up list", [] { Hives::run(L"user"); }, true},
        {"machine-wide value, recorded on", [] { Hives::run(L"machine"); Hives::record(L"machine", kOn); }, true},
        {"switched off in the user's list", [] { Hives::run(L"user"); Hives::record(L"user", kSwitchedOff); }, false},
        {"switched off in the machine's list only",
         [] { Hives::run(L"user"); Hives::record(L"user", kOn); Hives::record(L"machine", kSwitchedOff); }, false},
        {"a record too short to hold a time", [] { Hives::run(L"user"); Hives::record(L"user", {3, 1, 1}); }, true},
        {"a record without a value of its own", [] { Hives::record(L"user", kOn); }, false},
    };
    for (const auto& c : cases) {
        // Built anew for each case and before arrange runs, so nothing carries over from the case
        // before.
        Hives hives;
        c.arrange();
        Win32Autostart autostart(hives.machine(), hives.user(), kEntry, kProgram);
        auto on = autostart.enabled();
        ASSERT_TRUE(on) << c.name << ": " << on.error();
        EXPECT_EQ(*on, c.on) << c.name;
    }
}

TEST(Win32Autostart, SwitchingOnWritesThePathAndABlankAndApprovesOnlyWhereAListExists) {
    for (bool list_exists : {false, true}) {
        Hives hives;
        if (list_exists) Hives::approved_key(L"machine");
        Win32Autostart autostart(hives.machine(), hives.user(), kEntry, kProgram);
        ASSERT_TRUE(autostart.set_enabled(true));
        // The value is the program's path followed by one blank, and it goes to the machine hive;
        // the user hive stays empty.
        EXPECT_EQ(run_value(hives.machine()), kProgram.wstring() + L" ");
        EXPECT_EQ(run_value(hives.user()), std::nullopt);
        // Without a list no record may appear, so switching on must not create the list itself.
        EXPECT_EQ(record_of(hives.machine()), list_exists ? std::optional<Record>(kOn) : std::nullopt);
        EXPECT_EQ(autostart.enabled(), true);
    }
}

TEST(Win32Autostart, SwitchingOffRemovesTheValueFromBothHivesAndAMissingOneIsFine) {
    Hives hives;
    // Both hives hold a value at first, so removing just one of them would fail the checks below.
    Hives::run(L"machine");
    Hives::run(L"user");
    Win32Autostart autostart(hives.machine(), hives.user(), kEntry, kProgram);
    ASSERT_TRUE(autostart.set_enabled(false));
    EXPECT_EQ(run_value(hives.machine()), std::nullopt);
    EXPECT_EQ(run_value(hives.user()), std::nullopt);
    // The second call finds nothing to delete and must still report success.
    ASSERT_TRUE(autostart.set_enabled(false)) << "already off";
    EXPECT_EQ(autostart.enabled(), false);
}

}  // namespace
}  // namespace veltrox
