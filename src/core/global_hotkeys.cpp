/*
 * Keeps the keys held by the registrar in step with the settings store. A change of key goes to
 * the store and a change of pause to the shared flag; either way apply() then rebuilds the whole
 * set of held keys, and on_changed runs last. Presses come back from the registrar through on_key
 * to on_action. The two commands at the end wrap these calls and answer with the settings view.
 */
#include "core/global_hotkeys.h"

#include <vector>

#include "core/accelerator.h"
#include "core/command_args.h"
#include "core/diagnostics.h"
#include "core/settings_commands.h"
#include "core/utf8_text.h"

namespace veltrox {

GlobalHotkeys::GlobalHotkeys(GlobalHotkeysDeps deps) : deps_(std::move(deps)) {
    if (!deps_.registrar) return;
    // The handler keeps a bare `this`, so the object must outlive any press the registrar can
    // still deliver; the mutex member already rules out copying or moving it.
    deps_.registrar->set_handler([this](const std::string& id, bool pressed) { on_key(id, pressed); });
    for (const HotkeyAction& action : kHotkeyActions)
        deps_.registrar->describe(std::string(action.id), std::string(action.label));
}

void GlobalHotkeys::on_key(const std::string& action_id, bool pressed) {
    if (!pressed || !deps_.on_action) return;
    deps_.on_action(action_id);
}

void GlobalHotkeys::apply() {
    if (!deps_.registrar) return;
    std::lock_guard<std::mutex> serial(apply_serial_);
    deps_.registrar->unregister_all();
    // The flag is read after the release and under the lock, so a paused pass ends with no key
    // held and leaves the failed list as it was.
    if (deps_.paused.load()) return;
    // With the settings lock damaged there is nothing to hold; every command reports the lock.
    auto settings = deps_.store.snapshot();
    if (!settings) return;
    FailedHotkeys failed;
    for (const HotkeyBinding& binding : effective_bindings(*settings)) {
        const std::string label(binding.action->label);
        auto hotkey = parse_accelerator(binding.accelerator);
        if (!hotkey) {
            diagnostic("단축키 " + binding.accelerator + " 등록 실패: " + hotkey.error());
            failed.unparsed.push_back(label + ": " + invalid_accelerator_text(binding.accelerator, hotkey.error()));
            continue;
        }
        Status held = deps_.registrar->register_hotkey(std::string(binding.action->id), *hotkey);
        if (held) continue;
        diagnostic("단축키 " + binding.accelerator + " 등록 실패: " + held.error());
        failed.refused.push_back(binding.accelerator + " (" + label + ")");
    }
    (void)deps_.store.set_failed(std::move(failed));
}

Status GlobalHotkeys::set_hotkey(std::string_view action_id, std::optional<std::string_view> accelerator) {
    const HotkeyAction* action = find_hotkey_action(action_id);
    if (!action) return fail(kUnknownActionText);
    const std::string id(action->id);
    Status changed;
    if (accelerator) {
        const std::string trimmed(trim_white_space(*accelerator));
        auto hotkey = parse_accelerator(trimmed);
        if (!hotkey) return fail(invalid_accelerator_text(trimmed, hotkey.error()));
        changed = deps_.store.change_checked([&](Settings& s) -> Status {
            for (const HotkeyBinding& other : effective_bindings(s)) {
                if (other.action == action) continue;
                auto other_hotkey = parse_accelerator(other.accelerator);
                // Parsed keys are compared, not their text, so two spellings of one combination
                // clash; a stored accelerator that does not parse cannot block the new one.
                if (other_hotkey && *other_hotkey == *hotkey)
                    return fail("'" + std::string(other.action->label) + "' 동작이 이미 쓰고 있는 단축키입니다");
            }
            s.hotkeys[id] = trimmed;
            return {};
        });
    } else {
        changed = deps_.store.change([&](Settings& s) { s.hotkeys.erase(id); });
    }
    // A failed save keeps the change in memory but leaves the held keys as they were.
    if (!changed) return changed;
    // A key the system refuses is no error here: the binding stays saved, the call succeeds and
    // the refusal goes to the failed list.
    apply();
    if (deps_.on_changed) deps_.on_changed();
    return {};
}

void GlobalHotkeys::set_paused(bool paused) {
    // apply() reads the flag, so it must be stored first.
    deps_.paused.store(paused);
    apply();
    if (deps_.on_changed) deps_.on_changed();
}

void register_hotkey_commands(CommandRegistry& commands, GlobalHotkeys& hotkeys, SettingsStore& store,
                              SettingsViewSources view) {
    // Both handlers share one copy of the view sources but hold `hotkeys` and `store` by
    // reference, so those two must outlive the registered commands.
    auto shared = std::make_shared<const SettingsViewSources>(std::move(view));
    commands.add("set_hotkey", Exec::quick, [&hotkeys, &store, shared](const Call& call) {
        auto args = decode_args<std::string, std::optional<std::string>>(call, {"action", "accelerator"});
        if (!args) return Answer::failure(args.error());
        const auto& [action, accelerator] = *args;
        if (auto set = hotkeys.set_hotkey(action, accelerator); !set) return Answer::failure(set.error());
        return settings_view_answer(store, *shared);
    });
    commands.add("set_hotkeys_paused", Exec::quick, [&hotkeys, &store, shared](const Call& call) {
        auto args = decode_args<bool>(call, {"paused"});
        if (!args) return Answer::failure(args.error());
        hotkeys.set_paused(std::get<0>(*args));
        return settings_view_answer(store, *shared);
    });
}

}  // namespace veltrox
