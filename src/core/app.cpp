#include "core/app.h"

#include "core/diagnostics.h"
#include "core/labels.h"
#include "core/ocr.h"
#include "core/pin_actions.h"
#include "core/qr_scan.h"
#include "core/save_places.h"
#include "core/settings_commands.h"
#include "core/window_presets.h"

namespace veltrox {

// A list of allowed names with one entry; on_page_event refuses every other name.
bool is_page_event_allowed(const std::string& name) { return name == "capture:active"; }

App::App(Platform& platform) : platform_(platform) {
    host().set_page_handlers(
        [this](Call call, std::function<void(Answer)> reply) {
            if (!is_app_window_label(call.label)) return reply(Answer::failure(kForeignWindowText));
            commands_.dispatch(std::move(call), std::move(reply));
        },
        [this](const std::string& label, const std::string& name, const Json& payload) {
            return on_page_event(label, name, payload);
        });
    host().set_pages_lost_handler([this](const std::string& reason) { on_pages_lost(reason); });
    register_commands();
    add_instance_request(std::string(kQuitRequest), [this](const std::string&) -> Result<std::string> {
        quit();
        return "ok";
    });
    add_instance_request(std::string(kCaptureRequest), [this](const std::string&) -> Result<std::string> {
        if (auto started = capture_->start_capture(); !started) return fail(started.error());
        return "ok";
    });
    add_instance_request(std::string(kSettingsRequest), [this](const std::string&) -> Result<std::string> {
        show_settings_window();
        return "ok";
    });
    static_assert(kPasteRequest == kPasteAction && kToggleHideRequest == kToggleHideAction &&
                  kToggleClickThroughRequest == kToggleClickThroughAction);
    // As their hotkeys do: started, reporting only on standard error.
    for (std::string_view action : {kPasteRequest, kToggleHideRequest, kToggleClickThroughRequest})
        add_instance_request(std::string(action), [this, action](const std::string&) -> Result<std::string> {
            run_action(action);
            return "ok";
        });
}

void App::register_commands() {
    // The first module to be built, because PinEditing below and later the output, pins and scroll
    // capture take a reference to it.
    capture_ = std::make_unique<CaptureSession>(session_, host(), *platform_.screen_grab, *platform_.window_list,
                                                platform_.input.get(), platform_.curtain.get());
    capture_->register_commands(commands_);
    pin_geometry_ = std::make_unique<PinGeometry>(session_, host(), platform_.input.get());
    pin_geometry_->register_commands(commands_);
    pin_editing_ = std::make_unique<PinEditing>(host(), *capture_);
    pin_editing_->register_commands(commands_);
    register_qr_commands(commands_);
}

// On failure settings_ stays null, so run() must not go on to build_settings_modules, which
// dereferences it.
Status App::load_settings() {
    if (!platform_.known_folders) return fail("설정 폴더를 알 수 없습니다");
    auto store = load_settings_store(*platform_.known_folders);
    if (!store) return fail(store.error());
    settings_ = std::move(*store);
    return {};
}

// Everything here may rely on the settings; the commands that need them arrive with them.
void App::build_settings_modules() {
    SettingsCommandDeps deps;
    deps.view.folders = platform_.known_folders.get();
    deps.view.autostart = platform_.autostart.get();
    deps.view.paused = [this] { return session_.paused.load(); };
    deps.view.hotkeys = platform_.hotkeys.get();
    deps.view.desktop_binds_keys = platform_.desktop_binds_keys;
    deps.dialogs = platform_.dialogs.get();
    if (platform_.tray) tray_menu_ = std::make_unique<TrayMenu>(*platform_.tray, *settings_, session_.paused);
    hotkeys_ = std::make_unique<GlobalHotkeys>(GlobalHotkeysDeps{
        *settings_, session_.paused, platform_.hotkeys.get(), [this](std::string_view action) { run_action(action); },
        [this] {
            if (tray_menu_) tray_menu_->rebuild();
        }});
    register_hotkey_commands(commands_, *hotkeys_, *settings_, deps.view);
    register_settings_commands(commands_, *settings_, std::move(deps));
    register_ocr_commands(commands_, *settings_, platform_.process_runner.get());
    build_output_and_pins();
}

void App::build_output_and_pins() {
    // Output needs both services. With either one absent output_ stays null and its commands are
    // not registered.
    if (platform_.clipboard && platform_.dialogs) {
        output_ = std::make_unique<Output>(OutputDeps{*settings_, *capture_, host(), *platform_.clipboard,
                                                      *platform_.dialogs, platform_.known_folders.get(), {}});
        output_->register_commands(commands_);
    }
    // Stays an empty function when there is no output, so whoever receives it has to test it
    // before calling.
    std::function<void(std::span<const uint8_t>)> auto_save;
    if (output_) auto_save = [this](std::span<const uint8_t> png) { output_->auto_save_image(png); };
    // Takes a copy of auto_save, because the scroll runner below moves the original away.
    pins_ = std::make_unique<Pins>(PinsDeps{session_, host(), *capture_, platform_.clipboard.get(),
                                            platform_.input.get(), auto_save});
    pins_->register_commands(commands_);

    // The runner keeps a reference to the clock, so the clock is made first.
    scroll_clock_ = make_real_scroll_clock();
    ScrollRunnerDeps runner{session_, host(), *platform_.screen_grab, *scroll_clock_, platform_.input.get(),
                            platform_.clipboard.get(), std::move(auto_save),
                            [this](Bytes png, uint32_t width, uint32_t height) {
                                return pins_->pin_at_cursor(std::move(png), width, height);
                            },
                            {}};
    scroll_ = std::make_unique<ScrollCapture>(ScrollCaptureDeps{std::move(runner), *capture_});
    scroll_->register_commands(commands_);
}

// Both the sender and the event name must pass before the payload is broadcast unchanged.
Status App::on_page_event(const std::string& label, const std::string& name, const Json& payload) {
    if (!is_app_window_label(label)) return fail(kForeignWindowText);
    if (!is_page_event_allowed(name)) return fail("페이지가 보낼 수 없는 이벤트입니다: " + name);
    host().emit(name, payload);
    return {};
}

void App::on_pages_lost(const std::string& reason) {
    diagnostic("web pages lost (" + reason + "); reloading them");
    // The overlays are gone with their pages: the session ends as a cancel ends it, and a pin
    // being edited comes back.
    capture_->end_if_open();
}

void App::show_settings_window() {
    const std::string main(kMainLabel);
    if (!host().has_window(main)) return;
    (void)host().show(main);
    (void)host().focus(main);
}

// The capture action is handled here; pin actions go through the command registry, and any other
// name does nothing.
void App::run_action(std::string_view action) {
    // A key pressed during a capture has nobody to tell, so it is ignored.
    if (action == kCaptureAction) return (void)capture_->start_capture();
    if (is_pin_action(action)) start_pin_action(commands_, action);
}

Status App::create_tray() {
    if (!tray_menu_) return {};
    return tray_menu_->create([this](const std::string& item_id) { on_tray_select(item_id); });
}

// Item ids are tried in order: the restore action, entries that map to an action, then the fixed
// ids. Restart and quit share the last line and differ only in the flag and the released keys.
void App::on_tray_select(const std::string& item_id) {
    if (item_id == kRestoreAction) return run_action(item_id);
    if (auto action = tray_entry_action(item_id); !action.empty()) return run_action(action);
    if (item_id == "settings") return show_settings_window();
    if (item_id == "pause") {
        // On the command pool: a key change elsewhere may hold the keys while it waits for this thread.
        Call call{"set_hotkeys_paused", "", Json{{"paused", !session_.paused.load()}}};
        return commands_.dispatch(std::move(call), [](Answer) {});
    }
    if (item_id == "restart") {
        // Set before quit(), so restart_requested() already answers true when the loop returns to
        // the caller.
        restart_requested_ = true;
        // The fresh instance grabs the same keys; the server frees ours only when we are gone.
        if (platform_.hotkeys) platform_.hotkeys->unregister_all();
    }
    if (item_id == "restart" || item_id == "quit") quit();
}

// When cancel_then returns true, the quit is left to its callback, which posts it to the loop. In
// every other case the host quits here at once.
void App::quit() {
    // The runner waits on the loop for its window work: it has to end while the loop still runs.
    if (scroll_ && scroll_->cancel_then([this] { host().post([this] { host().quit(0); }); })) return;
    host().quit(0);
}

// The order matters: settings come before the modules that refer to them, and the tray menu object
// exists before create_tray. A failed settings window is only logged, while a failure of the
// settings or the tray ends the start with exit code 1.
int App::run() {
    if (auto created = host().create_window(std::string(kMainLabel), "", main_window_attributes()); !created) {
        diagnostic("settings window failed: " + created.error());
    }
    if (auto loaded = load_settings(); !loaded) {
        diagnostic("veltrox cannot start: " + loaded.error());
        return 1;
    }
    build_settings_modules();
    // The sweep needs the configured folder, so it is skipped when no snapshot can be read.
    if (auto settings = settings_->snapshot())
        sweep_quick_save_folder(settings->quick_save_dir, platform_.known_folders.get());
    if (auto tray = create_tray(); !tray) {
        diagnostic("veltrox cannot start: " + tray.error());
        return 1;
    }
    diagnostic("screen recording permission: true");
    capture_->warm_up();
    // Applied last, once the modules that a key action leads to have been built.
    hotkeys_->apply();
    return host().run();
}

// A name that is already present gets the new handler in place of the old one.
void App::add_instance_request(std::string name, std::function<Result<std::string>(const std::string&)> fn) {
    instance_requests_[std::move(name)] = std::move(fn);
}

// Splits at the first space only: "open a b" calls "open" with "a b". Without a space the whole
// text is the name and the rest is empty.
Result<std::string> App::handle_instance_request(const std::string& request) {
    auto space = request.find(' ');
    std::string name = request.substr(0, space);
    std::string rest = space == std::string::npos ? "" : request.substr(space + 1);
    auto found = instance_requests_.find(name);
    if (found == instance_requests_.end()) return fail("unknown request: " + name);
    return found->second(rest);
}

}  // namespace veltrox
