#include "linux/xdg_autostart.h"

#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include <glib.h>

#include "platform/file_writes.h"

namespace veltrox {

namespace {

constexpr const char* kGroup = "Desktop Entry";
constexpr const char* kEntryName = "veltrox.desktop";

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

KeyFile new_key_file() { return {g_key_file_new(), &g_key_file_free}; }

// A boolean key as written; nullopt when missing or not a boolean.
std::optional<bool> boolean_key(GKeyFile* file, const char* key) {
    GError* error = nullptr;
    const bool value = g_key_file_get_boolean(file, kGroup, key, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

// Whether the entry at `path` starts the program at login; nullopt when there is none.
Result<std::optional<bool>> read_entry(const std::filesystem::path& path) {
    KeyFile file = new_key_file();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &error)) {
        const bool absent = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        const bool unreadable = error->domain == G_FILE_ERROR;
        std::string text = error->message;
        g_error_free(error);
        if (absent) return std::optional<bool>();
        if (unreadable) return fail(text);
        // Session managers skip an entry they cannot parse.
        return std::optional<bool>(false);
    }
    const bool hidden = boolean_key(file.get(), "Hidden").value_or(false);
    const bool switched_off = !boolean_key(file.get(), "X-GNOME-Autostart-enabled").value_or(true);
    return std::optional<bool>(!hidden && !switched_off);
}

Status write_entry(const std::filesystem::path& path, const std::filesystem::path& program, bool hidden) {
    KeyFile file = new_key_file();
    g_key_file_set_string(file.get(), kGroup, "Type", "Application");
    g_key_file_set_string(file.get(), kGroup, "Name", "veltrox");
    // The key file escapes backslashes once more, as the string type of the key requires.
    g_key_file_set_string(file.get(), kGroup, "Exec", desktop_exec_value(program).c_str());
    if (hidden) g_key_file_set_boolean(file.get(), kGroup, "Hidden", TRUE);
    gsize size = 0;
    std::unique_ptr<gchar, decltype(&g_free)> text(g_key_file_to_data(file.get(), &size, nullptr), &g_free);
    if (auto created = create_folders(path.parent_path()); !created) return created;
    return replace_file_durably(path, std::span(reinterpret_cast<const uint8_t*>(text.get()), size));
}

}  // namespace

XdgAutostart::XdgAutostart(const Result<std::filesystem::path>& user_folder,
                           const std::filesystem::path& system_folder, std::filesystem::path program)
    : user_entry_(user_folder ? Result<std::filesystem::path>(*user_folder / kEntryName) : user_folder),
      system_entry_(system_folder / kEntryName),
      program_(std::move(program)) {}

Result<bool> XdgAutostart::enabled() {
    if (!user_entry_) return fail(user_entry_.error());
    for (const auto& entry : {*user_entry_, system_entry_}) {
        auto state = read_entry(entry);
        if (!state) return fail(state.error());
        if (state->has_value()) return **state;
    }
    return false;
}

Status XdgAutostart::set_enabled(bool enabled) {
    if (!user_entry_) return fail(user_entry_.error());
    if (enabled) return write_entry(*user_entry_, program_, false);
    auto machine_wide = read_entry(system_entry_);
    // A machine-wide entry cannot be removed by the user, only hidden for them.
    if (!machine_wide || machine_wide->has_value()) return write_entry(*user_entry_, program_, true);
    std::error_code error;
    std::filesystem::remove(*user_entry_, error);
    if (error) return fail(error.message());
    return {};
}

std::string desktop_exec_value(const std::filesystem::path& program) {
    std::string quoted = "\"";
    for (char c : program.string()) {
        // Inside double quotes only these four take a backslash; '%' starts a field code anywhere.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace veltrox
