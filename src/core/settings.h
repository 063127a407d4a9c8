#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/file_name_pattern.h"
#include "core/image_format.h"

namespace veltrox {

inline constexpr const char* kSettingsFileName = "settings.json";

// The four bindable actions' ids: the keys of the stored `hotkeys` map, the tray entries and the commands.
inline constexpr std::string_view kCaptureAction = "capture";
inline constexpr std::string_view kPasteAction = "paste";
inline constexpr std::string_view kToggleHideAction = "toggle_hide";
inline constexpr std::string_view kToggleClickThroughAction = "toggle_click_through";

// The four bindable actions in their fixed order, with their labels and default keys.
struct HotkeyAction {
    std::string_view id;
    std::string_view label;
    std::string_view default_accelerator;
};
inline constexpr std::array<HotkeyAction, 4> kHotkeyActions{{
    {kCaptureAction, "캡처", "F1"},
    {kPasteAction, "클립보드 이미지 고정", "F3"},
    {kToggleHideAction, "고정 창 숨기기/보이기", "Shift+F3"},
    {kToggleClickThroughAction, "고정 창 클릭 통과 켜기/끄기", "Alt+F3"},
}};

// null for an id not in the table.
const HotkeyAction* find_hotkey_action(std::string_view id);

// The user's choices, in the order they are written to the file.
struct Settings {
    std::map<std::string, std::string> hotkeys;  // action id -> accelerator, byte order
    std::optional<std::filesystem::path> quick_save_dir;
    ImageFormat image_format = ImageFormat::png;
    uint8_t jpg_quality = 90;
    std::string file_name_pattern = kDefaultFileNamePattern;
    bool auto_save = false;
    std::string ocr_lang = "kor+eng";

    bool operator==(const Settings&) const = default;
};

struct HotkeyBinding {
    std::string accelerator;
    const HotkeyAction* action;
};

// In action order: the stored accelerator of an action, or else its default.
std::vector<HotkeyBinding> effective_bindings(const Settings& settings);

struct LoadedSettings {
    Settings settings;
    // Something is at the path (a file, a link, a FIFO…) but gave no settings.
    bool unreadable = false;
};

// Never fails: a missing or unreadable file gives the defaults; so does anything but a
// regular file (a FIFO is never opened), a syntax error, a key given twice, content after
// the object (a NUL included), a value of the wrong type or range, or an unknown image
// format. Missing keys take their defaults; unknown keys are dropped.
LoadedSettings read_settings_file(const std::filesystem::path& file);
Settings load_settings(const std::filesystem::path& file);
Settings parse_settings(std::string_view text);

// Two-space indentation, keys in record order, UTF-8 unescaped, no final newline.
Result<std::string> serialize_settings(const Settings& settings);

// The file a path's chain of symbolic links ends at, which need not exist; the path itself
// when it is no link.
Result<std::filesystem::path> follow_links(const std::filesystem::path& path);

// Durable replacement: `settings.json.tmp` is written and flushed to disk, renamed over
// the file, and the folder is flushed, so a crash leaves the old or the new complete file.
// A link is written through: its target is replaced in the target's folder and the link stays.
Status write_settings(const Settings& settings, const std::filesystem::path& file);

// Before the first rewrite of a file start-up could not read: a regular file is copied to
// `settings.json.unreadable` beside it (replacing an older copy), anything else is only noted,
// and one diagnostic line says which. A failed copy fails, so the rewrite does not go ahead.
Status keep_unreadable_settings(const std::filesystem::path& file);

}  // namespace veltrox
