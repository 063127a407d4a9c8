#pragma once
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/poison_lock.h"
#include "core/settings.h"
#include "platform/autostart.h"
#include "platform/hotkeys.h"
#include "platform/known_folders.h"

namespace veltrox {

// The hotkeys the last registration could not hold, by why.
struct FailedHotkeys {
    // Refused by the system, most often because another program holds the key, as "F1 (캡처)".
    std::vector<std::string> refused;
    // Stored combinations that do not parse, each as "캡처: " and the parser's message for it.
    std::vector<std::string> unparsed;
    bool operator==(const FailedHotkeys&) const = default;
};

// The settings record and the file it is written through to; created once at start-up.
class SettingsStore {
public:
    // `unreadable`: start-up found something at the path it could not read, to be kept aside
    // before the first rewrite replaces it.
    SettingsStore(std::filesystem::path file, Settings initial, bool unreadable = false);

    const std::filesystem::path& file() const { return file_; }

    Result<Settings> snapshot();
    // Changes the record and rewrites the file while the lock is held, so two changes never
    // interleave on disk. A change that `validate_settings` refuses leaves the record as it was and
    // writes nothing. A failed write returns its text but the change stays in memory.
    // The first rewrite of an unreadable file moves it aside first, and does not go ahead
    // without that.
    Status change(const std::function<void(Settings&)>& apply);
    // As change, but a refusal from `check_and_apply` is one more such refusal,
    // so a check against the current record cannot race another change.
    Status change_checked(const std::function<Status(Settings&)>& check_and_apply);

    Result<FailedHotkeys> failed();
    Status set_failed(FailedHotkeys failed);

private:
    std::filesystem::path file_;
    bool unreadable_;  // guarded by the lock of settings_
    PoisonLock<Settings> settings_;
    PoisonLock<FailedHotkeys> failed_;
};

// The folder the settings live in under the configuration home.
inline constexpr const char* kAppId = "dev.qorin.veltrox";

// <config home>/dev.qorin.veltrox/settings.json
Result<std::filesystem::path> settings_file_path(KnownFolders& folders);
// Start-up: fails only when the configuration folder is unknown.
Result<std::unique_ptr<SettingsStore>> load_settings_store(KnownFolders& folders);

Result<Settings> settings_snapshot(SettingsStore& store);

// What the settings view reads besides the record. Empty entries answer initial values.
struct SettingsViewSources {
    KnownFolders* folders = nullptr;
    Autostart* autostart = nullptr;   // null: false
    std::function<bool()> paused;     // empty: false
    std::function<std::tm()> now;     // empty: the local time
    HotkeyRegistrar* hotkeys = nullptr;  // where the desktop binds keys, what it bound
    bool desktop_binds_keys = false;     // no registrar: the user binds the command line's requests
};

// The command a desktop's keyboard settings run to start an action.
std::string action_command(std::string_view action_id);

Result<Json> build_settings_view(SettingsStore& store, const SettingsViewSources& sources);

}  // namespace veltrox
