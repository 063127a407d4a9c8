/*
 * Holds the live settings record behind a lock and writes each accepted change through to its
 * file, then assembles the JSON that the settings view shows. A change is made on a copy,
 * validated, committed to memory and written, all under the record's lock. The hotkeys that failed
 * to register sit behind a second lock, apart from the record. At start-up load_settings_store
 * reads the file and passes on whether it was unreadable, which decides if the first write must
 * move it aside.
 */
#include "core/settings_store.h"

#include "core/file_name_pattern.h"
#include "core/image_format.h"
#include "core/save_places.h"
#include "core/time_pattern.h"
#include "core/utf8_text.h"

namespace veltrox {

SettingsStore::SettingsStore(std::filesystem::path file, Settings initial, bool unreadable)
    : file_(std::move(file)), unreadable_(unreadable), settings_(std::move(initial)) {}

// The lambda returns by value, so the caller gets a copy it can use after the lock is released;
// later changes do not show in it.
Result<Settings> SettingsStore::snapshot() {
    return settings_.with([](Settings& s) { return s; });
}

// Wraps an edit that cannot refuse, leaving the checks in validate_settings as the grounds for
// turning the change down.
Status SettingsStore::change(const std::function<void(Settings&)>& apply) {
    return change_checked([&](Settings& s) -> Status {
        apply(s);
        return {};
    });
}

// check_and_apply runs with the record locked and sees its current values, which no other change
// can alter before the write ends.
Status SettingsStore::change_checked(const std::function<Status(Settings&)>& check_and_apply) {
    auto written = settings_.with([&](Settings& s) -> Status {
        // The edit works on a copy, so the two early returns below leave the record untouched even
        // if the callback had already altered some fields.
        Settings next = s;
        if (auto applied = check_and_apply(next); !applied) return applied;
        if (auto valid = validate_settings(next); !valid) return valid;
        // The record is committed before the disk is touched, so a failed move or write below
        // still leaves the change in memory.
        s = std::move(next);
        if (unreadable_) {
            if (auto kept = keep_unreadable_settings(file_); !kept) return kept;
            // Cleared only after the move succeeded. If it fails, the file is not overwritten and
            // the next change tries the move again.
            unreadable_ = false;
        }
        return write_settings(s, file_);
    });
    // There are two layers of result: the outer one tells whether the locked call ran, the inner
    // one how the change itself ended.
    if (!written) return fail(written.error());
    return *written;
}

Result<FailedHotkeys> SettingsStore::failed() {
    return failed_.with([](FailedHotkeys& f) { return f; });
}

Status SettingsStore::set_failed(FailedHotkeys failed) {
    return failed_.with([&](FailedHotkeys& f) { f = std::move(failed); });
}

Result<std::filesystem::path> settings_file_path(KnownFolders& folders) {
    auto home = folders.config_home();
    if (!home) return fail(home.error());
    return *home / kAppId / kSettingsFileName;
}

Result<std::unique_ptr<SettingsStore>> load_settings_store(KnownFolders& folders) {
    auto file = settings_file_path(folders);
    if (!file) return fail(file.error());
    // An unreadable file is no failure here: the store starts with the defaults and carries the
    // flag. The path must be read before the next line moves it into the store.
    LoadedSettings loaded = read_settings_file(*file);
    return std::make_unique<SettingsStore>(std::move(*file), std::move(loaded.settings), loaded.unreadable);
}

Result<Settings> settings_snapshot(SettingsStore& store) { return store.snapshot(); }

// For the id "capture" this gives "veltrox capture".
std::string action_command(std::string_view action_id) { return "veltrox " + std::string(action_id); }

namespace {

// null where the app holds its keys itself; else what the desktop bound, or the commands to bind there.
Json desktop_keys_view(const SettingsViewSources& sources) {
    // A registrar whose desktop does the binding reports its triggers, and ids outside the action
    // table are left out.
    if (sources.hotkeys && sources.hotkeys->desktop_binds()) {
        Json bound = Json::object();
        for (auto& [id, trigger] : sources.hotkeys->desktop_triggers())
            if (find_hotkey_action(id)) bound[id] = trigger;
        return Json{{"bound", std::move(bound)}};
    }
    // The commands are offered only without a registrar; one that holds the keys itself falls
    // through to null.
    if (!sources.hotkeys && sources.desktop_binds_keys) {
        Json commands = Json::object();
        for (const HotkeyAction& action : kHotkeyActions) commands[std::string(action.id)] = action_command(action.id);
        return Json{{"commands", std::move(commands)}};
    }
    return nullptr;
}

}  // namespace

Result<Json> build_settings_view(SettingsStore& store, const SettingsViewSources& sources) {
    // The record and the failures are read under separate locks, so a change can land between the
    // two reads.
    auto settings = store.snapshot();
    if (!settings) return fail(settings.error());
    auto failed = store.failed();
    if (!failed) return fail(failed.error());

    const std::vector<HotkeyBinding> bindings = effective_bindings(*settings);
    Json hotkeys = Json::array();
    for (const HotkeyAction& action : kHotkeyActions) {
        Json accelerators = Json::array();
        // Comparing addresses works because effective_bindings points into this same table.
        for (const HotkeyBinding& binding : bindings)
            if (binding.action == &action) accelerators.push_back(binding.accelerator);
        // is_default tells whether an entry is stored, not whether the key differs: a stored "F1"
        // for capture still gives false.
        hotkeys.push_back({{"id", action.id},
                           {"label", action.label},
                           {"accelerators", std::move(accelerators)},
                           {"is_default", !settings->hotkeys.contains(std::string(action.id))}});
    }
    auto path_or_null = [](const std::optional<std::filesystem::path>& p) -> Json {
        return p ? Json(path_display_text(*p)) : Json(nullptr);
    };
    Json autostart = false;
    // Three answers are possible: false without an autostart source, null when asking it failed,
    // otherwise its own answer.
    if (sources.autostart) {
        auto enabled = sources.autostart->enabled();
        autostart = enabled ? Json(*enabled) : Json(nullptr);
    }
    const std::tm now = sources.now ? sources.now() : local_now();
    return Json{
        {"hotkeys", std::move(hotkeys)},
        {"quick_save_dir", path_or_null(settings->quick_save_dir)},
        {"image_format", image_format_text(settings->image_format)},
        {"jpg_quality", settings->jpg_quality},
        {"file_name_pattern", settings->file_name_pattern},
        {"auto_save", settings->auto_save},
        {"file_name_example", build_file_name(settings->file_name_pattern, now, settings->image_format)},
        {"default_quick_save_dir", path_or_null(default_quick_save_folder(sources.folders))},
        {"paused", sources.paused ? sources.paused() : false},
        {"autostart", std::move(autostart)},
        {"failed", failed->refused},
        {"unparsed", failed->unparsed},
        {"desktop_keys", desktop_keys_view(sources)},
    };
}

}  // namespace veltrox
