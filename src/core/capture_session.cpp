/*
 * Carries a screen capture from the frozen picture to its end. A start claims the capturing flag
 * and opens the session on a background thread, which reads the screen, stores one picture per
 * monitor under its overlay's label, prepares the windows and emits "capture:start". Each overlay
 * page then fetches its data by its own label and reports ready, which shows its window and lifts
 * the curtain there. end_session undoes all of this and settles a pin that was being edited. The
 * flag allows one session at a time, and a press made before the page is up is kept under its own
 * mutex and handed over.
 */
#include "core/capture_session.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/background_jobs.h"
#include "core/command_args.h"
#include "core/diagnostics.h"
#include "core/geometry.h"
#include "core/labels.h"
#include "core/monitor_grab.h"
#include "core/window_placement.h"
#include "core/window_presets.h"

namespace veltrox {

CaptureSession::CaptureSession(Session& session, WindowHost& host, ScreenGrab& grab, WindowList& windows,
                               Input* input, ScreenCurtain* curtain, std::chrono::milliseconds pin_hide_wait)
    : session_(session),
      host_(host),
      grab_(grab),
      windows_(windows),
      input_(input),
      curtain_(curtain),
      pin_hide_wait_(pin_hide_wait) {
    // Without a curtain no early input is gathered, and pending_press_ stays empty.
    if (!curtain_) return;
    curtain_->set_input_handler([this](const CurtainInput& input) {
        if (input.kind == CurtainInput::Kind::escape) return end_if_open();
        // Curtain input, the thread that opens the session and the ready command all reach
        // pending_press_, hence the lock.
        std::lock_guard<std::mutex> held(press_mutex_);
        // A newer press replaces the kept one. Any other kind of input marks it as released, and
        // is dropped when no press is kept.
        if (input.kind == CurtainInput::Kind::press) pending_press_ = PendingPress{input.at, false};
        else if (pending_press_) pending_press_->released = true;
    });
}

// A slot that cannot be read counts as not running.
bool scroll_capture_running(Session& session) {
    auto scrolling = session.scroll.with([](auto& slot) { return slot != nullptr; });
    return scrolling && *scrolling;
}

Status CaptureSession::start_capture() {
    if (scroll_capture_running(session_)) return fail(kCaptureDuringScrollText);
    // The exchange tests and claims in one step, so of two simultaneous starts only one goes on.
    // From here the flag must be released on failure, which the job's failure callback does
    // through end_session.
    if (state_.capturing.exchange(true)) return fail(kAlreadyCapturingText);
    run_background_job(JobKind::capture, [this] { return open_session(); }, [this] { (void)end_session(); });
    return {};
}

Status CaptureSession::start_pin_edit(PinEditInput edit) {
    if (scroll_capture_running(session_)) return fail(kEditWhileScrollingText);
    if (state_.capturing.exchange(true)) return fail(kAlreadyCapturingText);
    // Recorded before the pin is hidden, so settle_pin_edit can find it and show it again on each
    // path that ends the edit.
    if (auto stored = state_.editing_pin.with([&](auto& pin) { pin = edit.pin; }); !stored) {
        state_.capturing = false;
        return stored;
    }
    if (auto hidden = host_.hide(edit.pin); !hidden) {
        // Left claimed, no capture could start again for the rest of the run.
        settle_pin_edit(false);
        state_.capturing = false;
        return hidden;
    }
    // Held by pointer so that copying the std::function does not copy the input, and the
    // non-mutable lambda can still move it out.
    auto shared = std::make_shared<PinEditInput>(std::move(edit));
    run_background_job(
        JobKind::pin_edit,
        [this, shared] {
            // The hidden pin may still be on screen for a frame or two.
            std::this_thread::sleep_for(pin_hide_wait_);
            return open_session(std::move(*shared));
        },
        [this] { (void)end_session(); });
    return {};
}

Status CaptureSession::open_session(std::optional<PinEditInput> edit) {
    // Already true when start_capture or start_pin_edit led here; a direct call sets it at this
    // point.
    state_.capturing = true;
    auto monitors = monitor_rects(host_);
    if (!monitors) return fail(monitors.error());
    if (monitors->empty()) return fail(kNoMonitorText);
    {
        // Drops a press left from an earlier session. This has to come before the freeze, after
        // which the curtain may deliver a press that belongs to this one.
        std::lock_guard<std::mutex> held(press_mutex_);
        pending_press_.reset();
    }
    // Their pages draw again while the screen is frozen and read.
    if (overlays_resting_.exchange(false)) set_overlays_resting(false);
    // A pin under edit is painted into the picture afterwards, which a curtain could not show.
    auto images = curtain_ && !edit ? curtain_->freeze(*monitors) : grab_monitors(grab_, *monitors);
    // A curtain that fails to freeze is no reason to give up; the plain grab is tried before the
    // session fails.
    if (!images && curtain_ && !edit) images = grab_monitors(grab_, *monitors);
    if (!images) return fail(images.error());
    std::vector<Rect> windows = windows_.visible_windows();
    // Paints into the images, so it has to run before they are moved into the payloads below.
    std::optional<PinPlacement> pin = edit ? composite_pin(*edit, *monitors, *images) : std::nullopt;

    // The index ties everything together: image i, monitor i and the overlay labelled for i belong
    // to each other.
    for (size_t i = 0; i < monitors->size(); ++i) {
        OverlayCapture capture;
        capture.payload = std::make_shared<const Bytes>(std::move((*images)[i]));
        capture.monitor = (*monitors)[i];
        if (pin && pin->monitor == i) capture.preselect = pin->preselect;
        // Each window is clipped against each monitor, so one that spans two monitors appears in
        // both lists, and one that misses this monitor is left out.
        for (const Rect& w : windows)
            if (auto clipped = clip_to_monitor(w, capture.monitor)) capture.windows.push_back(*clipped);
        auto stored = state_.overlays.with(
            [&](auto& overlays) { overlays[overlay_label(static_cast<uint32_t>(i))] = std::move(capture); });
        if (!stored) return fail(stored.error());
    }
    // The overlay data is stored by now, so a page that reacts to the event below finds its
    // picture.
    if (auto prepared = prepare_overlay_windows(*monitors); !prepared) return prepared;
    host_.emit("capture:start", nullptr);
    return {};
}

// Brings the overlay windows in line with the monitors, reusing those that exist. With two
// monitors, an overlay of index 2 is destroyed, 0 and 1 are moved into place, and a missing one is
// created. Nothing is shown here; overlay_ready does that.
Status CaptureSession::prepare_overlay_windows(const std::vector<Rect>& monitors) {
    std::vector<bool> present(monitors.size(), false);
    for (const std::string& label : host_.list_windows()) {
        auto index = overlay_index(label);
        if (!index) continue;
        if (*index >= monitors.size()) {
            host_.destroy(label);
            continue;
        }
        if (auto placed = place_window(host_, label, monitors[*index]); !placed) return placed;
        present[*index] = true;
    }
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (present[i]) continue;
        std::string label = overlay_label(static_cast<uint32_t>(i));
        if (auto created = host_.create_window(label, "view=overlay", overlay_window_attributes()); !created)
            return created;
        if (auto placed = place_window(host_, label, monitors[i]); !placed) return placed;
    }
    return {};
}

// Makes the windows ahead of the first capture. A failure is only logged, because open_session
// prepares them again.
void CaptureSession::warm_up() {
    auto monitors = monitor_rects(host_);
    Status prepared = monitors ? prepare_overlay_windows(*monitors) : Status(fail(monitors.error()));
    if (!prepared) diagnostic("overlay warm-up failed: " + prepared.error());
    // Until the first capture; an overlay that drew keeps its buffers whether it rests or not.
    set_overlays_resting(true);
    // Tells the next open_session to wake the overlays; its exchange clears the flag, so later
    // captures skip that step.
    overlays_resting_ = true;
}

void CaptureSession::set_overlays_resting(bool resting) {
    for (const std::string& label : host_.list_windows())
        if (is_overlay_label(label)) (void)host_.set_resting(label, resting);
}

// Also serves as the clean-up after a session that failed while opening, so it must cope with
// overlays that are not stored or not shown.
Status CaptureSession::end_session(CaptureOutcome outcome) {
    for (const std::string& label : host_.list_windows())
        if (is_overlay_label(label)) (void)host_.hide(label);
    if (curtain_) curtain_->lift_all();
    // Drops the session's hold on the pictures; an answer that still shares one keeps it alive
    // until it is done.
    if (auto cleared = state_.overlays.with([](auto& overlays) { overlays.clear(); }); !cleared) return cleared;
    state_.capturing = false;
    // Only the pinned outcome removes the edited pin; any other one brings it back.
    settle_pin_edit(outcome == CaptureOutcome::pinned);
    host_.emit("capture:end", nullptr);
    return {};
}

// The check keeps Escape or lost pages from emitting "capture:end" when no capture is open.
void CaptureSession::end_if_open() {
    if (state_.capturing) (void)end_session();
}

void CaptureSession::settle_pin_edit(bool replaced) {
    // Takes the label out while reading it, so a second call finds nothing and leaves the pin
    // alone.
    auto editing = state_.editing_pin.with([](auto& pin) { return std::exchange(pin, std::nullopt); });
    if (!editing || !*editing) return;
    const std::string& pin = **editing;
    // The pin's window may have been closed during the edit.
    if (!host_.has_window(pin)) return;
    if (replaced) {
        // Gone for good: the new pin stands in its place, so it is not offered for restoring.
        (void)session_.pins.with([&](auto& pins) { pins.erase(pin); });
        host_.close(pin);
    } else {
        (void)host_.show(pin);
    }
}

// Wraps an action so that its outcome decides the session: open leaves it running, anything else
// ends it before the answer goes out. If ending fails, that failure replaces the action's own
// answer.
void CaptureSession::add_overlay_action(CommandRegistry& commands, std::string name, Exec exec,
                                        OverlayAction action) {
    commands.add(std::move(name), exec, [this, action = std::move(action)](const Call& call) {
        OverlayAnswer result = action(call);
        if (result.outcome == CaptureOutcome::open) return std::move(result.answer);
        if (auto ended = end_session(result.outcome); !ended) return Answer::failure(ended.error());
        return std::move(result.answer);
    });
}

// Three results are possible: a failure when the state cannot be read, an empty value when the
// label has no overlay, or the monitor's rectangle.
Result<std::optional<Rect>> CaptureSession::overlay_monitor(const std::string& label) {
    return state_.overlays.with([&](auto& overlays) -> std::optional<Rect> {
        auto found = overlays.find(label);
        if (found == overlays.end()) return std::nullopt;
        return found->second.monitor;
    });
}

// Folds a read failure into the empty value, for callers that need no reason.
std::optional<Rect> CaptureSession::monitor_of_overlay(const std::string& label) {
    auto monitor = overlay_monitor(label);
    return monitor ? *monitor : std::nullopt;
}

Answer CaptureSession::overlay_ready(const std::string& label) {
    // Keeps an overlay hidden when its page reports ready outside a capture, as one created by
    // warm_up may.
    if (!state_.capturing) return Answer::null();
    if (auto shown = host_.show(label); !shown) return Answer::failure(shown.error());
    auto monitor = overlay_monitor(label);
    if (!monitor) return Answer::failure(monitor.error());
    auto cursor = input_ ? input_->cursor_position() : Result<Point>(fail(""));
    // Only the overlay under the pointer takes the keyboard.
    const bool takes_keys = !(*monitor && cursor && !contains(**monitor, *cursor));
    Status focused = takes_keys ? host_.focus(label) : Status{};
    // The page is on screen above the frozen copy, so the copy can go without a visible change.
    if (curtain_ && *monitor) {
        curtain_->lift(**monitor);
        hand_over_press(label, **monitor);
    }
    // Reported only after the curtain is lifted, so a failed focus does not leave the frozen copy
    // above the page.
    if (!focused) return Answer::failure(focused.error());
    return Answer::null();
}

// Sends a kept press to the overlay of the monitor it fell on, in monitor-local coordinates: x
// 2500 on a monitor starting at 1920 becomes 580. The subtraction is done in 64 bits so that it
// cannot overflow.
void CaptureSession::hand_over_press(const std::string& label, const Rect& monitor) {
    std::optional<PendingPress> press;
    {
        std::lock_guard<std::mutex> held(press_mutex_);
        // A press on another monitor stays pending for that monitor's overlay.
        if (!pending_press_ || !contains(monitor, pending_press_->at)) return;
        // Taken out under the lock, so it is handed over once; the event is emitted after the lock
        // is released.
        press = std::exchange(pending_press_, std::nullopt);
    }
    // The page starts the drag the user began while the screen was already frozen but the page not yet shown.
    host_.emit("capture:press", Json{{"label", label},
                                     {"x", int64_t{press->at.x} - monitor.x},
                                     {"y", int64_t{press->at.y} - monitor.y},
                                     {"released", press->released}});
}

// Copies only the shared pointer inside the lock. An unknown label and an unreadable state give
// different failures.
Result<std::shared_ptr<const Bytes>> CaptureSession::frozen_image(const std::string& label) {
    auto payload = state_.overlays.with([&](auto& overlays) -> std::shared_ptr<const Bytes> {
        auto found = overlays.find(label);
        return found == overlays.end() ? nullptr : found->second.payload;
    });
    if (!payload) return fail(payload.error());
    if (!*payload) return fail(kNoCaptureText);
    return std::move(*payload);
}

Answer CaptureSession::move_cursor(const Call& call) {
    auto args = decode_args<int32_t, int32_t>(call, {"x", "y"});
    if (!args) return Answer::failure(args.error());
    auto monitor = overlay_monitor(call.label);
    if (!monitor) return Answer::failure(monitor.error());
    if (!*monitor) return Answer::failure(kNoCaptureText);
    const Rect& m = **monitor;
    // Keeps the point on the overlay's own monitor: with a width of 1920, 2500 becomes 1919 and -5
    // becomes 0, and the monitor's origin is added afterwards. The 64-bit type avoids comparing
    // signed with unsigned values.
    auto clamp_to = [](int32_t v, uint32_t size) {
        return static_cast<int64_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(size) - 1));
    };
    Point at{static_cast<int32_t>(m.x + clamp_to(std::get<0>(*args), m.w)),
             static_cast<int32_t>(m.y + clamp_to(std::get<1>(*args), m.h))};
    if (!input_) return Answer::failure("포인터를 옮길 수 없습니다");
    if (auto moved = input_->set_cursor_position(at); !moved) return Answer::failure(moved.error());
    return Answer::null();
}

// The data commands take no label argument: the calling window's label selects the overlay, so a
// page reads its own monitor's data.
void CaptureSession::register_commands(CommandRegistry& commands) {
    commands.add("get_capture", Exec::quick, [this](const Call& call) {
        auto payload = frozen_image(call.label);
        if (!payload) return Answer::failure(payload.error());
        return Answer::raw(std::move(*payload));
    });
    // A label without an overlay gives an empty list here, while get_capture answers with a
    // failure.
    commands.add("get_windows", Exec::quick, [this](const Call& call) {
        auto windows = state_.overlays.with([&](auto& overlays) {
            Json list = Json::array();
            if (auto found = overlays.find(call.label); found != overlays.end())
                for (const Rect& r : found->second.windows) list.push_back(rect_to_json(r));
            return list;
        });
        if (!windows) return Answer::failure(windows.error());
        return Answer::value(std::move(*windows));
    });
    // Answers null both for a label without an overlay and for an overlay with nothing
    // preselected.
    commands.add("get_preselect", Exec::quick, [this](const Call& call) {
        auto preselect = state_.overlays.with([&](auto& overlays) -> Json {
            auto found = overlays.find(call.label);
            if (found == overlays.end() || !found->second.preselect) return nullptr;
            return rect_to_json(*found->second.preselect);
        });
        if (!preselect) return Answer::failure(preselect.error());
        return Answer::value(std::move(*preselect));
    });
    commands.add("overlay_ready", Exec::quick, [this](const Call& call) { return overlay_ready(call.label); });
    // Calls end_session directly, so the whole ending runs, event included, even when no capture
    // is open.
    commands.add("cancel_capture", Exec::quick, [this](const Call&) {
        auto ended = end_session();
        return ended ? Answer::null() : Answer::failure(ended.error());
    });
    commands.add("move_cursor", Exec::quick, [this](const Call& call) { return move_cursor(call); });
}

}  // namespace veltrox
