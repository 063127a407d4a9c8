#include "core/settings.h"

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "base/json.h"
#include "base/result.h"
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

Settings parse_settings(std::string_view text) {
    try {
        DuplicateKeyCheck check;
        if (!Json::sax_parse(text, &check)) return {};
        Json root = Json::parse(text, nullptr, false);
        if (!root.is_object()) return {};
        Settings settings;
        for (const auto& [key, value] : root.items())
            if (!apply_key(settings, key, value)) return {};
        return settings;
    } catch (const std::exception&) {
        return {};
    }
}

Settings load_settings(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return {};
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return {};
        return parse_settings(text);
    } catch (const std::exception&) {
        return {};
    }
}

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

Status write_settings(const Settings& settings, const std::filesystem::path& file) {
    if (const auto folder = file.parent_path(); !folder.empty())
        if (auto created = create_folders(folder); !created) return created;
    auto text = serialize_settings(settings);
    if (!text) return fail(text.error());
    return replace_file_durably(file, std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
}

}  // namespace veltrox
