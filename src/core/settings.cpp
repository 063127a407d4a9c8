/*
 * Turns the settings record into JSON text and back, and moves that text between memory and disk.
 * Reading runs in stages, a check of the file's type and size, a pass for repeated keys, a parse,
 * one step per key, then the limits, and a failure at any stage discards the whole record for the
 * defaults. Writing serializes first, resolves symbolic links to the real file, creates its folder
 * and replaces it. A file that exists but gave no settings is reported as such, so that it can be
 * renamed aside before a rewrite. No state is kept between calls.
 */
#include "core/settings.h"

#include <set>
#include <span>
#include <system_error>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/diagnostics.h"
#include "core/utf8_text.h"
#include "platform/file_reads.h"
#include "platform/file_writes.h"

namespace veltrox {
namespace {

// Duplicate keys are legal JSON to the parser, so a SAX pass finds them first.
class DuplicateKeyCheck final : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Each open object has its own set, so a name may recur at another depth: {"a":{"a":1}}
    // passes, while {"a":1,"a":2} stops at the second "a".
    bool start_object(std::size_t) override {
        keys_.emplace_back();
        return true;
    }
    // insert reports false for a name already in the innermost set, and a false return ends the
    // pass, which makes sax_parse return false.
    bool key(string_t& key) override { return keys_.back().insert(key).second; }
    bool end_object() override {
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // A syntax error ends the pass as a false result, the same way a repeated key does.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // One set for each object still open, innermost last; the parser reports a key only inside an
    // object, so back() has a set to work on.
    std::vector<std::set<std::string>> keys_;
};

// Applies one key of the file to the record; false when its value is unusable.
bool apply_key(Settings& s, const std::string& key, const Json& value) {
    // Values are type-checked before they are read, since get on the wrong type throws. A key that
    // matches no branch falls through to true, so unknown keys do not spoil the file.
    if (key == "hotkeys") {
        if (!value.is_object()) return false;
        for (const auto& [action, accelerator] : value.items()) {
            if (!accelerator.is_string()) return false;
            s.hotkeys[action] = accelerator.get<std::string>();
        }
    } else if (key == "quick_save_dir") {
        // null is what serialize_settings writes for an unset folder, so it has to be accepted
        // here as well as a string.
        if (value.is_null()) {
            s.quick_save_dir.reset();
        } else {
            if (!value.is_string()) return false;
            s.quick_save_dir = path_from_utf8(value.get<std::string>());
        }
    } else if (key == "image_format") {
        if (!value.is_string()) return false;
        auto format = image_format_from_text(value.get<std::string>());
        if (!format) return false;
        s.image_format = *format;
    } else if (key == "jpg_quality") {
        // The parser stores a whole number without a minus sign as unsigned, so -1 and 90.0 are
        // refused by type. The range test comes before the cast because 256 would otherwise wrap
        // to 0 in a uint8_t.
        if (!value.is_number_unsigned() || value.get<uint64_t>() > 255) return false;
        s.jpg_quality = static_cast<uint8_t>(value.get<uint64_t>());
    } else if (key == "file_name_pattern") {
        if (!value.is_string()) return false;
        s.file_name_pattern = value.get<std::string>();
    } else if (key == "auto_save") {
        if (!value.is_boolean()) return false;
        s.auto_save = value.get<bool>();
    } else if (key == "ocr_lang") {
        if (!value.is_string()) return false;
        s.ocr_lang = value.get<std::string>();
    }
    return true;
}

// A relative folder would land under whatever folder the app happened to start in.
void drop_relative_folder(Settings& settings) {
    // An unset folder and an absolute one are both left alone.
    if (!settings.quick_save_dir || settings.quick_save_dir->is_absolute()) return;
    diagnostic("저장 폴더가 절대 경로가 아니어서 기본 폴더를 씁니다: " + path_display_text(*settings.quick_save_dir));
    settings.quick_save_dir.reset();
}

// Empty when anything in the text is unusable.
std::optional<Settings> parse_settings_text(std::string_view text) {
    // The JSON reader takes a NUL for the end of the text and would accept what precedes it.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    try {
        // This must come before the real parse, which would keep a single value for a repeated key
        // and leave no trace of the other.
        DuplicateKeyCheck check;
        if (!Json::sax_parse(text, &check)) return std::nullopt;
        // With exceptions turned off a failed parse gives a discarded value, which is not an
        // object and so fails the next test. An array or a bare number at the top level fails
        // there too.
        Json root = Json::parse(text, nullptr, false);
        if (!root.is_object()) return std::nullopt;
        // The record starts from the defaults, so a key absent from the file keeps its default
        // value.
        Settings settings;
        for (const auto& [key, value] : root.items())
            if (!apply_key(settings, key, value)) return std::nullopt;
        // The limits are checked while a relative folder is still present, so one that is too long
        // refuses the whole text, whereas one within the limit costs only the folder.
        if (!check_settings_limits(settings)) return std::nullopt;
        drop_relative_folder(settings);
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The type is checked before opening, so a FIFO can never block the open; one byte past the limit
// is read, so a file that grew since is still refused.
Result<std::string> read_settings_text(const std::filesystem::path& file) {
    std::error_code error;
    // status follows links, so a link to a regular file is read like the file itself.
    const auto status = std::filesystem::status(file, error);
    if (error) return fail(error.message());
    if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
    // With a limit of 262144 bytes up to 262145 are asked for; getting all of them proves the file
    // is too large without reading the rest.
    auto text = read_file_start(file, kMaxSettingsFileBytes + 1);
    if (text && text->size() > kMaxSettingsFileBytes)
        return fail("larger than " + std::to_string(kMaxSettingsFileBytes) + " bytes");
    return text;
}

// Gives "what(path): error", the shape shared by the failures that name a file.
std::string failed_on_file_text(std::string_view what, const std::filesystem::path& file, const std::string& error) {
    return std::string(what) + "(" + path_display_text(file) + "): " + error;
}

// The span only views the text, which must outlive it.
std::span<const uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// does not own it.
const HotkeyAction* find_hotkey_action(std::string_view id) {
    for (const HotkeyAction& action : kHotkeyActions)
        if (action.id == id) return &action;
    return nullptr;
}

// Gives one binding per table entry. Stored ids outside the table yield nothing, and a stored
// empty accelerator is returned as it is, since only a missing entry brings in the default.
std::vector<HotkeyBinding> effective_bindings(const Settings& settings) {
    std::vector<HotkeyBinding> bindings;
    for (const HotkeyAction& action : kHotkeyActions) {
        auto stored = settings.hotkeys.find(std::string(action.id));
        bindings.push_back({stored != settings.hotkeys.end() ? stored->second : std::string(action.default_accelerator),
                            &action});
    }
    return bindings;
}

// Text that cannot be used and text that holds just the defaults look the same to the caller;
// read_settings_file is the one that tells them apart.
Settings parse_settings(std::string_view text) { return parse_settings_text(text).value_or(Settings{}); }

// Limits are inclusive, so an id of 64 bytes passes and one of 65 fails. Both directions use this
// check, parse_settings_text on what was read and validate_settings on a change, so an accepted
// change is not refused for its lengths at the next start.
Status check_settings_limits(const Settings& settings) {
    if (settings.hotkeys.size() > kMaxHotkeyEntries)
        return fail("단축키 항목이 너무 많습니다(최대 " + std::to_string(kMaxHotkeyEntries) + "개)");
    for (const auto& [id, accelerator] : settings.hotkeys) {
        if (id.size() > kMaxHotkeyIdBytes) return fail(too_long_text("단축키 동작 이름이", kMaxHotkeyIdBytes));
        if (accelerator.size() > kMaxAcceleratorBytes) return fail(too_long_text("단축키가", kMaxAcceleratorBytes));
    }
    if (settings.quick_save_dir && settings.quick_save_dir->native().size() > kMaxFolderPathBytes)
        return fail(too_long_text("저장 폴더 경로가", kMaxFolderPathBytes));
    if (settings.file_name_pattern.size() > kMaxFileNamePatternBytes) return fail(pattern_too_long_text());
    if (settings.ocr_lang.size() > kMaxOcrLangBytes) return fail(too_long_text("OCR 언어 설정이", kMaxOcrLangBytes));
    return {};
}

// Stricter than reading: a relative folder in the file is dropped with a diagnostic, but one
// arriving through a change is refused so the user hears of it.
Status validate_settings(const Settings& settings) {
    if (auto within = check_settings_limits(settings); !within) return within;
    if (settings.quick_save_dir && !settings.quick_save_dir->is_absolute()) return fail(kRelativeFolderText);
    return {};
}

LoadedSettings read_settings_file(const std::filesystem::path& file) {
    if (auto text = read_settings_text(file))
        if (auto settings = parse_settings_text(*text)) return {std::move(*settings), false};
    // Reached when either the read or the parse failed. symlink_status does not follow links, so a
    // link whose target is missing still counts as something at the path. A missing file is not
    // unreadable, and neither is a lookup that gave no type at all.
    std::error_code error;
    const auto type = std::filesystem::symlink_status(file, error).type();
    return {Settings{}, type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none};
}

Settings load_settings(const std::filesystem::path& file) { return read_settings_file(file).settings; }

Result<std::string> serialize_settings(const Settings& settings) {
    using Ordered = nlohmann::ordered_json;
    // The ordered variant keeps keys in the order they are inserted; the plain one would sort them
    // by name.
    Ordered root = Ordered::object();
    root["hotkeys"] = Ordered::object();
    for (const auto& [action, accelerator] : settings.hotkeys) root["hotkeys"][action] = accelerator;
    // Takes the key's place in the order now; the folder, if set, overwrites the value further
    // down inside the try block, where its conversion may throw.
    root["quick_save_dir"] = nullptr;
    root["image_format"] = std::string(image_format_text(settings.image_format));
    root["jpg_quality"] = settings.jpg_quality;
    root["file_name_pattern"] = settings.file_name_pattern;
    root["auto_save"] = settings.auto_save;
    root["ocr_lang"] = settings.ocr_lang;
    try {
        // A name that is no Unicode text fails here (UTF-16 names) or in the writer (byte names).
        if (settings.quick_save_dir) {
            // u8string gives UTF-8 whatever the native encoding, but its char8_t units have to be
            // copied into a plain string for the JSON value.
            const std::u8string folder = settings.quick_save_dir->u8string();
            root["quick_save_dir"] = std::string(folder.begin(), folder.end());
        }
        // dump throws on a string that is not valid UTF-8, so this call also guards the hotkeys,
        // the pattern and the language.
        return root.dump(2);
    } catch (const Ordered::exception& e) {
        return fail(e.what());
    } catch (const std::filesystem::filesystem_error& e) {
        return fail(e.what());
    }
}

Result<std::filesystem::path> follow_links(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    // The system's own limit on links in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        // The lookup's error is left unread on purpose of the result: a path that does not exist
        // is simply no link and is returned, which lets a first write create it.
        if (std::filesystem::symlink_status(at, error).type() != std::filesystem::file_type::symlink) return at;
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) return fail(error.message());
        // A relative target counts from the link's own folder: /a/s.json pointing to ../b/s.json
        // becomes /a/../b/s.json.
        at = at.parent_path() / target;  // an absolute target replaces the whole path
    }
    // A loop such as a -> b -> a never reaches a non-link, so the hop count is what ends it.
    return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
}

Status write_settings(const Settings& settings, const std::filesystem::path& file) {
    constexpr std::string_view kWriteFailed = "설정 파일을 저장하지 못했습니다";
    // Serializing comes first, so a record that cannot be written as JSON touches neither folder
    // nor file.
    auto text = serialize_settings(settings);
    if (!text) return fail(text.error());
    // Replacing the link itself would cut it from the file a dotfile manager keeps.
    auto target = follow_links(file);
    if (!target) return fail(failed_on_file_text(kWriteFailed, file, target.error()));
    // A bare file name has an empty parent, and then there is no folder to create.
    if (const auto folder = target->parent_path(); !folder.empty())
        if (auto created = create_folders(folder); !created)
            return fail(failed_on_file_text(kWriteFailed, *target, created.error()));
    if (auto written = replace_file_durably(*target, text_bytes(*text)); !written)
        return fail(failed_on_file_text(kWriteFailed, *target, written.error()));
    return {};
}

Status keep_unreadable_settings(const std::filesystem::path& file) {
    auto target = follow_links(file);
    // When the links cannot be resolved, as in a loop, the link itself is what gets moved.
    const std::filesystem::path unreadable = target ? *target : file;
    std::error_code error;
    // Nothing to keep counts as success, so the caller goes on to write.
    if (std::filesystem::symlink_status(unreadable, error).type() == std::filesystem::file_type::not_found) return {};
    std::filesystem::path kept = unreadable;
    // += extends the file name without a separator, giving settings.json.unreadable in the same
    // folder.
    kept += ".unreadable";
    if (auto moved = rename_replacing(unreadable, kept); !moved)
        return fail(failed_on_file_text("읽을 수 없는 설정 파일을 옮기지 못했습니다", unreadable, moved.error()));
    diagnostic(path_display_text(unreadable.filename()) + " could not be read; kept as " +
               path_display_text(kept.filename()));
    return {};
}

}  // namespace veltrox
