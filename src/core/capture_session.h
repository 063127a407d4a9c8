#pragma once
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/command_registry.h"
#include "core/pin_editing.h"
#include "core/session.h"
#include "platform/input.h"
#include "platform/screen_curtain.h"
#include "platform/screen_grab.h"
#include "platform/window_host.h"
#include "platform/window_list.h"

namespace veltrox {

inline constexpr const char* kNoCaptureText = "캡처한 화면이 없습니다";
inline constexpr const char* kCaptureDuringScrollText = "스크롤 캡처 중이라 캡처를 시작하지 않았습니다";

// The life of one capture: from freezing the monitors to the overlays' disappearance.
class CaptureSession {
public:
    // With a curtain the screen freezes from the display server at once, before the pages have painted.
    CaptureSession(Session& session, WindowHost& host, ScreenGrab& grab, WindowList& windows, Input* input,
                   ScreenCurtain* curtain = nullptr);

    // Hotkey, tray and command line: opens a session in a background job unless
    // one is open or a scroll capture runs, which the failure says.
    Status start_capture();
    // With a pin under edit, its picture is painted back into the frozen screen and preselected.
    Status open_session(std::optional<PinEditInput> edit = std::nullopt);
    Status end_session();
    // Exactly one hidden overlay window per monitor, each on its monitor.
    Status prepare_overlay_windows(const std::vector<Rect>& monitors);
    // Start-up: overlays made and loaded before the first capture needs them.
    void warm_up();
    std::optional<Rect> monitor_of_overlay(const std::string& label);
    // The raw capture an overlay shows; fails when that overlay has no capture.
    Result<std::shared_ptr<const Bytes>> frozen_image(const std::string& label);

    void register_commands(CommandRegistry& commands);

private:
    Result<std::optional<Rect>> overlay_monitor(const std::string& label);
    void set_overlays_resting(bool resting);
    Answer overlay_ready(const std::string& label);
    Answer move_cursor(const Call& call);
    void hand_over_press(const std::string& label, const Rect& monitor);

    Session& session_;
    WindowHost& host_;
    ScreenGrab& grab_;
    WindowList& windows_;
    Input* input_;
    ScreenCurtain* curtain_;
    // A primary-button press the curtain caught, for the page that takes over its monitor.
    struct PendingPress {
        Point at;  // global
        bool released = false;
    };
    std::mutex press_mutex_;
    std::optional<PendingPress> pending_press_;
    // Set from start-up until the first capture wakes them; a capture otherwise pays no call for it.
    std::atomic<bool> overlays_resting_ = false;
};

WindowAttributes overlay_window_attributes();

// A damaged scroll lock counts as no scroll capture running.
bool scroll_capture_running(Session& session);

}  // namespace veltrox
