#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "core/capture_session.h"
#include "core/command_registry.h"
#include "core/global_hotkeys.h"
#include "core/instance_requests.h"
#include "core/output.h"
#include "core/pin_editing.h"
#include "core/pin_geometry.h"
#include "core/pins.h"
#include "core/scroll_capture.h"
#include "core/session.h"
#include "core/settings_store.h"
#include "core/tray_menu.h"
#include "platform/platform.h"

namespace veltrox {

// Events a page may broadcast to every other page.
bool is_page_event_allowed(const std::string& name);

// The process: shared state, the commands, and start-up in its fixed order.
class App {
public:
    explicit App(Platform& platform);

    CommandRegistry& commands() { return commands_; }
    Session& session() { return session_; }
    CaptureSession& capture() { return *capture_; }
    WindowHost& host() { return *platform_.window_host; }

    // Start-up steps, then the event loop; returns the exit code.
    int run();
    // The loop ended for the tray's restart: the caller starts a fresh instance.
    bool restart_requested() const { return restart_requested_.load(); }

    // A request from another launch of the program ("quit", "settings", ...).
    Result<std::string> handle_instance_request(const std::string& request);
    // Extra instance requests, e.g. from a test build.
    void add_instance_request(std::string name, std::function<Result<std::string>(const std::string& rest)> fn);

private:
    void register_commands();
    // Only reads the settings file into the store.
    Status load_settings();
    // The modules that rely on the settings, and their commands.
    void build_settings_modules();
    void build_output_and_pins();
    Status on_page_event(const std::string& label, const std::string& name, const Json& payload);
    void on_pages_lost(const std::string& reason);
    void show_settings_window();
    Status create_tray();
    void on_tray_select(const std::string& item_id);
    // A hotkey action or a tray entry of the same name.
    void run_action(std::string_view action);
    // Every way out of the loop; a running scroll capture is cancelled and the loop ends once it has.
    void quit();

    Platform& platform_;
    Session session_;
    std::unique_ptr<CaptureSession> capture_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<Output> output_;
    std::unique_ptr<Pins> pins_;
    std::unique_ptr<PinGeometry> pin_geometry_;
    std::unique_ptr<PinEditing> pin_editing_;
    // Before the scroll capture, whose runner keeps waiting on it.
    std::unique_ptr<ScrollClock> scroll_clock_;
    // After everything its runner uses, so it is gone (its thread joined) before any of that.
    std::unique_ptr<ScrollCapture> scroll_;
    std::unique_ptr<GlobalHotkeys> hotkeys_;
    std::unique_ptr<TrayMenu> tray_menu_;
    std::atomic<bool> restart_requested_{false};
    std::map<std::string, std::function<Result<std::string>(const std::string&)>> instance_requests_;
    // Last, so its pools finish a command still running before anything that command uses is gone.
    CommandRegistry commands_;
};

}  // namespace veltrox
