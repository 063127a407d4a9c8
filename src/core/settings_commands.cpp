/*
 * Connects the settings commands to the SettingsStore. A handler decodes its arguments where it
 * has some, checks them, then changes the record or calls a platform service; success is answered
 * with a freshly built settings view, failure with an error text. The handlers share one constant
 * copy of the dependencies but hold the store through a plain pointer, so the store, like the
 * services the dependencies point to, must outlive the registered handlers.
 */
#include "core/settings_commands.h"

#include "core/command_args.h"
#include "core/file_name_pattern.h"
#include "core/image_format.h"

namespace veltrox {

Answer settings_view_answer(SettingsStore& store, const SettingsViewSources& sources) {
    auto view = build_settings_view(store, sources);
    return view ? Answer::value(std::move(*view)) : Answer::failure(view.error());
}

namespace {

// The view is built after store.change has returned, so it may already show a later change from
// another thread. After an error no view is sent, even though a failed write leaves the new value
// in memory.
Answer change_answer(SettingsStore& store, const SettingsViewSources& sources,
                     const std::function<void(Settings&)>& apply) {
    if (auto changed = store.change(apply); !changed) return Answer::failure(changed.error());
    return settings_view_answer(store, sources);
}

// Format, quality and pattern are all checked before the record is touched, so a bad pattern
// cannot leave a new format behind.
Answer set_save_options(SettingsStore& store, const SettingsViewSources& sources, const Call& call) {
    auto args = decode_args<std::string, uint8_t, std::string>(call, {"format", "quality", "pattern"});
    if (!args) return Answer::failure(args.error());
    auto& [format_text, quality, pattern] = *args;
    auto format = image_format_from_text(format_text);
    if (!format) return Answer::failure(wrong_type_text("format", "\"png\" 또는 \"jpg\""));
    if (auto valid = validate_jpg_quality(quality); !valid) return Answer::failure(valid.error());
    if (auto valid = validate_file_name_pattern(pattern); !valid) return Answer::failure(valid.error());
    return change_answer(store, sources, [&](Settings& s) {
        s.image_format = *format;
        s.jpg_quality = quality;
        s.file_name_pattern = pattern;
    });
}

Answer pick_quick_save_dir(SettingsStore& store, const SettingsCommandDeps& deps) {
    if (!deps.dialogs) return Answer::failure(kNoFolderPickerText);
    auto picked = deps.dialogs->pick_folder("");
    if (!picked) return Answer::failure(picked.error());
    // Success without a folder means no choice was made: nothing is written and the current view
    // is the answer.
    if (!*picked) return settings_view_answer(store, deps.view);
    return change_answer(store, deps.view, [&](Settings& s) { s.quick_save_dir = **picked; });
}

Answer set_autostart(SettingsStore& store, const SettingsViewSources& sources, const Call& call) {
    auto args = decode_args<bool>(call, {"enabled"});
    if (!args) return Answer::failure(args.error());
    const std::string refused = "자동 실행 설정을 바꾸지 못했습니다: ";
    if (!sources.autostart) return Answer::failure(refused + "이 환경에서는 쓸 수 없습니다");
    // This state lives outside the settings record, so nothing goes through the store; the view
    // below asks the same Autostart object again.
    if (auto set = sources.autostart->set_enabled(std::get<0>(*args)); !set) return Answer::failure(refused + set.error());
    return settings_view_answer(store, sources);
}

}  // namespace

void register_settings_commands(CommandRegistry& commands, SettingsStore& store, SettingsCommandDeps deps) {
    auto shared = std::make_shared<const SettingsCommandDeps>(std::move(deps));
    SettingsStore* s = &store;
    commands.add("get_settings", Exec::quick, [s, shared](const Call&) { return settings_view_answer(*s, shared->view); });
    commands.add("set_save_options", Exec::quick,
                 [s, shared](const Call& call) { return set_save_options(*s, shared->view, call); });
    commands.add("set_auto_save", Exec::quick, [s, shared](const Call& call) {
        auto args = decode_args<bool>(call, {"enabled"});
        if (!args) return Answer::failure(args.error());
        const bool enabled = std::get<0>(*args);
        // Capturing the local by reference works because store.change runs the function before it
        // returns.
        return change_answer(*s, shared->view, [&](Settings& settings) { settings.auto_save = enabled; });
    });
    commands.add("set_autostart", Exec::quick,
                 [s, shared](const Call& call) { return set_autostart(*s, shared->view, call); });
    commands.add("pick_quick_save_dir", Exec::worker,
                 [s, shared](const Call&) { return pick_quick_save_dir(*s, *shared); });
    commands.add("clear_quick_save_dir", Exec::quick, [s, shared](const Call&) {
        return change_answer(*s, shared->view, [](Settings& settings) { settings.quick_save_dir.reset(); });
    });
}

}  // namespace veltrox
