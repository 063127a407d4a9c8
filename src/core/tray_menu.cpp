/*
 * Builds the notification-area menu from the fixed entry table, the current settings and the pause
 * flag. First creation and later rebuilds share one path: snapshot the store, compute the items,
 * hand them to the tray. TrayMenu keeps only references, so the tray, the store and the flag must
 * outlive it.
 */
#include "core/tray_menu.h"

#include "core/accelerator.h"

namespace veltrox {

// The result refers to the table's text, not to the argument. Separators, unknown ids and entries
// such as "pause" give an empty view.
std::string_view tray_entry_action(std::string_view item_id) {
    for (const TrayEntry& entry : kTrayEntries)
        if (entry.id == item_id && entry.runs_action) return entry.id;
    return {};
}

std::vector<TrayItem> build_tray_menu(const Settings& settings, bool paused) {
    const std::vector<HotkeyBinding> bindings = effective_bindings(settings);
    std::vector<TrayItem> menu;
    for (const TrayEntry& entry : kTrayEntries) {
        TrayItem item{entry.kind, std::string(entry.id), std::string(entry.label), std::nullopt, false};
        for (const HotkeyBinding& binding : bindings) {
            if (!entry.runs_action || binding.action->id != entry.id) continue;
            // The last binding is the hint; one that does not parse leaves the entry without one.
            auto hotkey = parse_accelerator(binding.accelerator);
            item.hint = hotkey ? std::optional<Hotkey>(*hotkey) : std::nullopt;
        }
        if (entry.id == "pause") item.checked = paused;
        menu.push_back(std::move(item));
    }
    return menu;
}

TrayMenu::TrayMenu(Tray& tray, SettingsStore& store, const std::atomic<bool>& paused)
    : tray_(tray), store_(store), paused_(paused) {}

Result<std::vector<TrayItem>> TrayMenu::current_menu() {
    auto settings = store_.snapshot();
    if (!settings) return fail(settings.error());
    return build_tray_menu(*settings, paused_.load());
}

Status TrayMenu::create(std::function<void(const std::string&)> on_select) {
    auto menu = current_menu();
    // When the settings cannot be read, the tray is not created and the handler is dropped.
    if (!menu) return fail(menu.error());
    return tray_.create(*menu, std::move(on_select));
}

void TrayMenu::rebuild() {
    auto menu = current_menu();
    if (menu) (void)tray_.set_menu(*menu);
}

}  // namespace veltrox
