#pragma once
#include <array>
#include <cstddef>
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

// Stated limits, in bytes unless said otherwise. A file over any of them counts as unreadable and a
// change over them is refused; the largest record they allow is written well within the file limit.
inline constexpr size_t kMaxSettingsFileBytes = 256 * 1024;
inline constexpr size_t kMaxFolderPathBytes = 4095;  // the system's longest path
inline constexpr size_t kMaxOcrLangBytes = 256;
inline constexpr size_t kMaxAcceleratorBytes = 128;
inline constexpr size_t kMaxHotkeyIdBytes = 64;
inline constexpr size_t kMaxHotkeyEntries = 32;
inline constexpr const char* kRelativeFolderText = "저장 폴더는 절대 경로여야 합니다";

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
// regular file (a FIFO is never opened), a file over kMaxSettingsFileBytes, a syntax error, a key
// given twice, content after the object (a NUL included), a value of the wrong type or range, a
// string over its limit, or an unknown image format. Missing keys take their defaults; unknown keys
// are dropped. A quick-save folder that is not absolute is dropped with one diagnostic line.
LoadedSettings read_settings_file(const std::filesystem::path& file);
Settings load_settings(const std::filesystem::path& file);
Settings parse_settings(std::string_view text);

// The first string of the record over its limit, as a Korean sentence.
Status check_settings_limits(const Settings& settings);
// The limits, and a quick-save folder that is absolute.
Status validate_settings(const Settings& settings);

// Two-space indentation, keys in record order, UTF-8 unescaped, no final newline.
Result<std::string> serialize_settings(const Settings& settings);

// The file a path's chain of symbolic links ends at, which need not exist; the path itself
// when it is no link.
Result<std::filesystem::path> follow_links(const std::filesystem::path& path);

// Durable replacement: `settings.json.tmp` is written and flushed to disk, renamed over
// the file, and the folder is flushed, so a crash leaves the old or the new complete file.
// A link is written through: its target is replaced in the target's folder, which is created
// when missing, and the link stays. A failure names the file it could not write.
Status write_settings(const Settings& settings, const std::filesystem::path& file);

// Before the first rewrite of a file start-up could not read, whatever it is (a file, a folder, a
// FIFO), it is renamed to `<name>.unreadable` beside it, replacing an older one; a rename needs no
// read permission. Through a link the file it ends at is moved and the link stays; a link that ends
// nowhere moves nothing, a link loop is moved itself. One diagnostic line says what was kept. A failed
// move fails naming the file, so the rewrite does not go ahead.
Status keep_unreadable_settings(const std::filesystem::path& file);

}  // namespace veltrox
