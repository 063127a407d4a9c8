#pragma once
#include "core/command_registry.h"
#include "core/settings_store.h"
#include "platform/dialogs.h"

namespace veltrox {

inline constexpr const char* kNoFolderPickerText = "폴더 선택 창을 열 수 없습니다";

struct SettingsCommandDeps {
    SettingsViewSources view;
    Dialogs* dialogs = nullptr;
};

// The settings view, or the error that kept it from being built.
Answer settings_view_answer(SettingsStore& store, const SettingsViewSources& sources);

// get_settings, set_save_options, set_auto_save, set_autostart, pick_quick_save_dir, clear_quick_save_dir.
void register_settings_commands(CommandRegistry& commands, SettingsStore& store, SettingsCommandDeps deps);

}  // namespace veltrox
