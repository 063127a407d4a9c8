#include "core/settings.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <span>
#include <system_error>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/diagnostics.h"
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
    bool start_object(std::size_t) override {
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& key) override { return keys_.back().insert(key).second; }
    bool end_object() override {
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<std::set<std::string>> keys_;
};

// Applies one key of the file to the record; false when its value is unusable.
bool apply_key(Settings& s, const std::string& key, const Json& value) {
    if (key == "hotkeys") {
        if (!value.is_object()) return false;
        for (const auto& [action, accelerator] : value.items()) {
            if (!accelerator.is_string()) return false;
            s.hotkeys[action] = accelerator.get<std::string>();
        }
    } else if (key == "quick_save_dir") {
        if (value.is_null()) {
            s.quick_save_dir.reset();
        } else {
            if (!value.is_string()) return false;
            s.quick_save_dir = std::filesystem::path(value.get<std::string>());
        }
    } else if (key == "image_format") {
        if (!value.is_string()) return false;
        auto format = image_format_from_text(value.get<std::string>());
        if (!format) return false;
        s.image_format = *format;
    } else if (key == "jpg_quality") {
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

// Empty when anything in the text is unusable.
std::optional<Settings> parse_settings_text(std::string_view text) {
    // The JSON reader takes a NUL for the end of the text and would accept what precedes it.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    try {
        DuplicateKeyCheck check;
        if (!Json::sax_parse(text, &check)) return std::nullopt;
        Json root = Json::parse(text, nullptr, false);
        if (!root.is_object()) return std::nullopt;
        Settings settings;
        for (const auto& [key, value] : root.items())
            if (!apply_key(settings, key, value)) return std::nullopt;
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string system_text(int error) { return std::generic_category().message(error); }

// The type is checked before opening, so a FIFO can never block the open.
Result<std::string> read_regular_file(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) return fail(error.message());
    if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
#ifdef _WIN32
    // Windows paths are UTF-16; the narrow fopen would read them in the ANSI code page.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(_wfopen(file.c_str(), L"rb"), &std::fclose);
#else
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
#endif
    if (!in) return fail(system_text(errno));
    std::string text;
    char buffer[64 * 1024];
    while (const size_t got = std::fread(buffer, 1, sizeof buffer, in.get())) text.append(buffer, got);
    if (std::ferror(in.get())) return fail(system_text(errno));
    return text;
}

std::span<const uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

const HotkeyAction* find_hotkey_action(std::string_view id) {
    for (const HotkeyAction& action : kHotkeyActions)
        if (action.id == id) return &action;
    return nullptr;
}

std::vector<HotkeyBinding> effective_bindings(const Settings& settings) {
    std::vector<HotkeyBinding> bindings;
    for (const HotkeyAction& action : kHotkeyActions) {
        auto stored = settings.hotkeys.find(std::string(action.id));
        bindings.push_back({stored != settings.hotkeys.end() ? stored->second : std::string(action.default_accelerator),
                            &action});
    }
    return bindings;
}

Settings parse_settings(std::string_view text) { return parse_settings_text(text).value_or(Settings{}); }

LoadedSettings read_settings_file(const std::filesystem::path& file) {
    if (auto text = read_regular_file(file))
        if (auto settings = parse_settings_text(*text)) return {std::move(*settings), false};
    std::error_code error;
    const auto type = std::filesystem::symlink_status(file, error).type();
    return {Settings{}, type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none};
}

Settings load_settings(const std::filesystem::path& file) { return read_settings_file(file).settings; }

Result<std::string> serialize_settings(const Settings& settings) {
    using Ordered = nlohmann::ordered_json;
    Ordered root = Ordered::object();
    root["hotkeys"] = Ordered::object();
    for (const auto& [action, accelerator] : settings.hotkeys) root["hotkeys"][action] = accelerator;
    root["quick_save_dir"] = settings.quick_save_dir ? Ordered(settings.quick_save_dir->string()) : Ordered(nullptr);
    root["image_format"] = std::string(image_format_text(settings.image_format));
    root["jpg_quality"] = settings.jpg_quality;
    root["file_name_pattern"] = settings.file_name_pattern;
    root["auto_save"] = settings.auto_save;
    root["ocr_lang"] = settings.ocr_lang;
    try {
        return root.dump(2);
    } catch (const Ordered::exception& e) {
        return fail(e.what());
    }
}

Result<std::filesystem::path> follow_links(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    // The system's own limit on links in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (std::filesystem::symlink_status(at, error).type() != std::filesystem::file_type::symlink) return at;
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) return fail(error.message());
        at = at.parent_path() / target;  // an absolute target replaces the whole path
    }
    return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
}

Status write_settings(const Settings& settings, const std::filesystem::path& file) {
    if (const auto folder = file.parent_path(); !folder.empty())
        if (auto created = create_folders(folder); !created) return created;
    auto text = serialize_settings(settings);
    if (!text) return fail(text.error());
    // Replacing the link itself would cut it from the file a dotfile manager keeps.
    auto target = follow_links(file);
    if (!target) return fail(target.error());
    return replace_file_durably(*target, text_bytes(*text));
}

Status keep_unreadable_settings(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::error_code error;
    const auto type = std::filesystem::status(file, error).type();
    if (type == std::filesystem::file_type::not_found) return {};  // a link to nothing: nothing is replaced
    if (type != std::filesystem::file_type::regular) {
        diagnostic(name + " could not be read and is not a regular file; no copy kept");
        return {};
    }
    auto bytes = read_regular_file(file);
    if (!bytes) return fail(bytes.error());
    std::filesystem::path kept = file;
    kept += ".unreadable";
    if (auto copied = replace_file_durably(kept, text_bytes(*bytes)); !copied) return copied;
    diagnostic(name + " could not be read; kept as " + kept.filename().string());
    return {};
}

}  // namespace veltrox
