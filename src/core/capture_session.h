#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/command_registry.h"
#include "core/pin_composite.h"
#include "core/poison_lock.h"
#include "core/session.h"
#include "platform/input.h"
#include "platform/screen_curtain.h"
#include "platform/screen_grab.h"
#include "platform/window_host.h"
#include "platform/window_list.h"

namespace veltrox {

inline constexpr const char* kNoCaptureText = "캡처한 화면이 없습니다";
inline constexpr const char* kCaptureDuringScrollText = "스크롤 캡처 중이라 캡처를 시작하지 않았습니다";
inline constexpr const char* kEditWhileScrollingText = "스크롤 캡처 중에는 편집할 수 없습니다";
inline constexpr const char* kAlreadyCapturingText = "이미 캡처 중입니다";

// Time for a hidden pin to leave the screen before the monitors are grabbed.
inline constexpr std::chrono::milliseconds kPinHideWait{200};

// One monitor's frozen capture, keyed by its overlay label.
struct OverlayCapture {
    // Exactly the raw capture bytes that get_capture answers; shared so answering copies nothing.
    std::shared_ptr<const Bytes> payload;
    std::vector<Rect> windows;  // monitor-local, front-most first
    Rect monitor;  // global
    std::optional<Rect> preselect;  // monitor-local
};

// What the capture module alone keeps; each group has its own lock.
struct CaptureState {
    // Each overlay label's frozen capture; empty outside a capture.
    PoisonLock<std::map<std::string, OverlayCapture>> overlays;
    // The pin whose picture is open for editing in the overlay, hidden meanwhile.
    PoisonLock<std::optional<std::string>> editing_pin;
    std::atomic<bool> capturing{false};
};

// How an action sent from an overlay left the capture it came from.
enum class CaptureOutcome { open, done, pinned };

// An overlay action's answer and its outcome; a bare answer leaves the capture open.
struct OverlayAnswer {
    OverlayAnswer(Answer answer, CaptureOutcome outcome = CaptureOutcome::open)
        : answer(std::move(answer)), outcome(outcome) {}
    Answer answer;
    CaptureOutcome outcome;
};
using OverlayAction = std::function<OverlayAnswer(const Call&)>;

// The life of one capture, from freezing the monitors to the overlays' disappearance: the one
// place that opens and ends it, and settles a pin reopened in it.
class CaptureSession {
public:
    // With a curtain the screen freezes from the display server at once, before the pages have painted.
    CaptureSession(Session& session, WindowHost& host, ScreenGrab& grab, WindowList& windows, Input* input,
                   ScreenCurtain* curtain = nullptr, std::chrono::milliseconds pin_hide_wait = kPinHideWait);

    bool capturing() const { return state_.capturing; }
    // Hotkey, tray and command line: opens a session in a background job unless
    // one is open or a scroll capture runs, which the failure says.
    Status start_capture();
    // Hides the pin and reopens its picture in a session opened by a background job.
    Status start_pin_edit(PinEditInput edit);
    // With a pin under edit, its picture is painted back into the frozen screen and preselected.
    Status open_session(std::optional<PinEditInput> edit = std::nullopt);
    // A pin under edit goes for good when the outcome is a new pin, else it comes back.
    Status end_session(CaptureOutcome outcome = CaptureOutcome::done);
    // The overlays are gone with their pages: an open session ends as a cancel ends it.
    void end_if_open();
    // A command sent from an overlay; the session ends here when its outcome says so.
    void add_overlay_action(CommandRegistry& commands, std::string name, Exec exec, OverlayAction action);
    // Exactly one hidden overlay window per monitor, each on its monitor.
    Status prepare_overlay_windows(const std::vector<Rect>& monitors);
    // Start-up: overlays made and loaded before the first capture needs them.
    void warm_up();
    std::optional<Rect> monitor_of_overlay(const std::string& label);
    // The raw capture an overlay shows; fails when that overlay has no capture.
    Result<std::shared_ptr<const Bytes>> frozen_image(const std::string& label);

    void register_commands(CommandRegistry& commands);
    // Tests reach in to damage a lock.
    CaptureState& state() { return state_; }

private:
    Result<std::optional<Rect>> overlay_monitor(const std::string& label);
    void set_overlays_resting(bool resting);
    Answer overlay_ready(const std::string& label);
    Answer move_cursor(const Call& call);
    void hand_over_press(const std::string& label, const Rect& monitor);
    void settle_pin_edit(bool replaced);

    Session& session_;
    CaptureState state_;
    WindowHost& host_;
    ScreenGrab& grab_;
    WindowList& windows_;
    Input* input_;
    ScreenCurtain* curtain_;
    std::chrono::milliseconds pin_hide_wait_;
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

// A damaged scroll lock counts as no scroll capture running.
bool scroll_capture_running(Session& session);

}  // namespace veltrox
