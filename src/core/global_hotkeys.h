#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/command_registry.h"
#include "core/settings_store.h"
#include "platform/hotkeys.h"

namespace veltrox {

inline constexpr const char* kUnknownActionText = "알 수 없는 동작입니다";

struct GlobalHotkeysDeps {
    SettingsStore& store;
    std::atomic<bool>& paused;
    HotkeyRegistrar* registrar = nullptr;  // null: keys are stored but never held
    // A press of an action's key, on the UI thread.
    std::function<void(std::string_view action_id)> on_action;
    // After the keys or the pause changed, e.g. to rebuild the tray menu.
    std::function<void()> on_changed;
};

// The system-wide keys of the four actions: what is held, what failed, and changing them.
class GlobalHotkeys {
public:
    explicit GlobalHotkeys(GlobalHotkeysDeps deps);

    // Releases every key, then, unless paused, holds the effective bindings
    // and replaces `failed` with those that could not be held.
    void apply();
    // A null accelerator returns the action to its default.
    Status set_hotkey(std::string_view action_id, std::optional<std::string_view> accelerator);
    void set_paused(bool paused);

private:
    void on_key(const std::string& action_id, bool pressed);

    GlobalHotkeysDeps deps_;
    // Two passes at once would interleave their releases and grabs.
    std::mutex apply_serial_;
};

// set_hotkey and set_hotkeys_paused, each answering the settings view.
void register_hotkey_commands(CommandRegistry& commands, GlobalHotkeys& hotkeys, SettingsStore& store,
                              SettingsViewSources view);

}  // namespace veltrox
