/*
 * Runs scroll captures one at a time, from the start command to a background thread. start counts
 * itself in active_, claims the session's slot with a control channel, and launch then ends the
 * overlay session, places the control window and starts the runner. Finish and cancel reach that
 * runner through the channel in the slot. Each counted start must be balanced by a call to left,
 * which fires the callback stored by cancel_then once the last one is gone. activity_mutex_ guards
 * the count, closing_ and the callback; thread_mutex_ guards runner_.
 */
#include "core/scroll_capture.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "core/command_args.h"
#include "core/diagnostics.h"
#include "core/geometry.h"
#include "core/labels.h"
#include "core/pin_geometry.h"
#include "core/window_placement.h"
#include "core/window_presets.h"

namespace veltrox {

// Works in 64 bits so that x + w cannot overflow. On a monitor 1920 wide, x = -20 with w = 100
// spans 0 to 80, giving a width of 80. An empty or fully outside region gives none.
std::optional<Rect> clip_region(int32_t x, int32_t y, uint32_t w, uint32_t h, Size monitor_size) {
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + w, monitor_size.w);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + h, monitor_size.h);
    if (right <= left || bottom <= top) return std::nullopt;
    return Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<uint32_t>(right - left),
                static_cast<uint32_t>(bottom - top)};
}

Size scroll_control_size(double scale) {
    return {round_saturated<uint32_t>(kScrollControlLogicalSize.w * scale),
            round_saturated<uint32_t>(kScrollControlLogicalSize.h * scale)};
}

Point scroll_control_position(const Rect& monitor, const Rect& region, Size window) {
    const int64_t m_left = monitor.x, m_top = monitor.y;
    const int64_t m_right = m_left + monitor.w, m_bottom = m_top + monitor.h;
    const int64_t r_top = region.y, r_right = int64_t{region.x} + region.w, r_bottom = r_top + region.h;
    const int64_t w = window.w, h = window.h, gap = kScrollControlGap;

    // Right-aligned with the region but kept on the monitor: a region ending at 100 and a window
    // 300 wide would start at -200, so the monitor's left edge is used.
    const int64_t x = r_right - w < m_left ? m_left : std::min(r_right - w, std::max(m_left, m_right - w));
    int64_t y;
    // Tries below the region, then above, then inside its top. With a monitor of 0 to 1080, a
    // window 60 high and a gap of 8, a region of 100 to 1000 gives 1008, one of 100 to 1050 gives
    // 32, and one filling the monitor gives 8.
    if (r_bottom + gap + h <= m_bottom)
        y = r_bottom + gap;
    else if (r_top - h - gap >= m_top)
        y = r_top - h - gap;
    else if (r_top + gap < m_top)
        y = m_top;
    else
        y = std::min(r_top + gap, std::max(m_top, m_bottom - h));
    auto to_i32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {to_i32(x), to_i32(y)};
}

std::optional<std::filesystem::path> frame_dump_dir_from_env() {
    const char* dir = std::getenv("VELTROX_SCROLL_DEBUG_DIR");
    if (!dir) return std::nullopt;
    return std::filesystem::path(dir);
}

ScrollCapture::ScrollCapture(ScrollCaptureDeps deps) : deps_(std::move(deps)) {}

// Cancels before joining, as the join would otherwise wait until the capture ended by itself.
// Having no capture to cancel is fine, so the result is dropped.
ScrollCapture::~ScrollCapture() {
    (void)send(ControlMessage::cancel);
    std::lock_guard<std::mutex> held(thread_mutex_);
    if (runner_.joinable()) runner_.join();
}

// The handlers capture this object, so it must outlive any call made through the registry.
void ScrollCapture::register_commands(CommandRegistry& commands) {
    commands.add("start_scroll_capture", Exec::worker, [this](const Call& call) { return start(call); });
    commands.add("set_scroll_auto", Exec::quick, [this](const Call& call) {
        auto args = decode_args<bool>(call, {"enabled"});
        if (!args) return Answer::failure(args.error());
        session().auto_scroll = std::get<0>(*args);
        return Answer::null();
    });
    auto control = [this](ControlMessage message) {
        return [this, message](const Call&) {
            auto sent = send(message);
            return sent ? Answer::null() : Answer::failure(sent.error());
        };
    };
    commands.add("finish_scroll_capture", Exec::quick, control(ControlMessage::finish));
    commands.add("cancel_scroll_capture", Exec::quick, control(ControlMessage::cancel));
}

Status ScrollCapture::send(ControlMessage message) {
    // Two layers of result: the outer one fails when the lock is poisoned, the inner false means
    // the slot is empty.
    auto sent = session().scroll.with([&](auto& slot) {
        if (!slot) return false;
        slot->send(message);
        return true;
    });
    if (!sent) return fail(sent.error());
    if (!*sent) return fail(kNoScrollCaptureText);
    return {};
}

void ScrollCapture::release_slot(const std::shared_ptr<ScrollControl>& channel) {
    (void)session().scroll.with([&](auto& slot) {
        // Compared with the caller's own channel, so a late release cannot free a slot that a
        // newer capture has claimed.
        if (slot == channel) slot.reset();
    });
}

bool ScrollCapture::cancel_then(std::function<void()> after) {
    {
        std::lock_guard<std::mutex> held(activity_mutex_);
        // Set even when nothing is active, so a start arriving later also cancels itself. When
        // false is returned the callback is not kept, and the caller must carry on by itself.
        closing_ = true;
        if (active_ == 0) return false;
        after_ = std::move(after);
    }
    // A start that has not claimed the slot yet sees `closing_` and cancels itself.
    (void)send(ControlMessage::cancel);
    return true;
}

void ScrollCapture::left() {
    std::function<void()> after;
    {
        std::lock_guard<std::mutex> held(activity_mutex_);
        if (--active_ > 0) return;
        after = std::move(after_);
        after_ = nullptr;
    }
    // Called after the mutex is released, so the callback may enter this object again without
    // deadlocking on it.
    if (after) after();
}

Answer ScrollCapture::start(const Call& call) {
    auto args = decode_args<int32_t, int32_t, uint32_t, uint32_t>(call, {"x", "y", "w", "h"});
    if (!args) return Answer::failure(args.error());
    {
        // Counted before the slot is claimed, so cancel_then never reports idle while a start is
        // under way. From here on every refusal must go through left.
        std::lock_guard<std::mutex> held(activity_mutex_);
        ++active_;
    }
    // Claimed under one lock, so two starts can never both pass.
    auto channel = std::make_shared<ScrollControl>();
    auto claimed = session().scroll.with([&](auto& slot) {
        if (slot) return false;
        slot = channel;
        return true;
    });
    auto refuse = [&](std::string text) {
        left();
        return Answer::failure(std::move(text));
    };
    if (!claimed) return refuse(claimed.error());
    if (!*claimed) return refuse(kScrollBusyText);
    {
        std::lock_guard<std::mutex> held(activity_mutex_);
        // The other order is covered too: if closing_ is set after this check, the slot is already
        // claimed and cancel_then's own send finds the channel.
        if (closing_) channel->send(ControlMessage::cancel);
    }

    auto [x, y, w, h] = *args;
    // Wrapped in a lambda so that each early failure reaches the same cleanup, which frees the
    // slot and lowers the count.
    Status launched = [&]() -> Status {
        auto monitor = deps_.capture.monitor_of_overlay(call.label);
        if (!monitor) return fail(kNoCaptureText);
        auto region = clip_region(x, y, w, h, {monitor->w, monitor->h});
        if (!region) return fail(kRegionOffScreenText);
        return launch(call.label, *monitor, *region, channel);
    }();
    if (!launched) {
        release_slot(channel);
        return refuse(launched.error());
    }
    return Answer::null();
}

Status ScrollCapture::launch(const std::string& caller, const Rect& monitor, const Rect& region,
                             const std::shared_ptr<ScrollControl>& channel) {
    auto scale = host().scale_factor(caller);
    if (auto ended = deps_.capture.end_session(); !ended) return ended;

    // The region is relative to its monitor, while windows are placed in global coordinates: x =
    // 100 on a monitor at 1920 becomes 2020.
    const Rect global_region{static_cast<int32_t>(int64_t{monitor.x} + region.x),
                             static_cast<int32_t>(int64_t{monitor.y} + region.y), region.w, region.h};
    const Size size = scroll_control_size(scale ? *scale : 1.0);
    const Point at = scroll_control_position(monitor, global_region, size);
    const Rect control{at.x, at.y, size.w, size.h};
    // X11 cannot keep a window out of a grab: one over the region shows only after the first frame is taken.
    const bool shown = intersection_area(control, global_region) == 0;

    const std::string label(kScrollControlLabel);
    // The previous capture's window may still wait for its queued close.
    if (host().has_window(label)) host().destroy(label);
    Status made = host().create_window(label, "view=scroll", scroll_control_window_attributes(size));
    // Each step runs only if the one before succeeded, so the first failure is what gets reported,
    // and the window is destroyed whichever step failed.
    if (made) made = place_window(host(), label, control);
    if (made && shown) made = host().show(label);
    if (!made) {
        host().destroy(label);
        return made;
    }
    // Reset for each capture, so a choice made during an earlier one does not carry over.
    session().auto_scroll = true;

    ScrollRunnerDeps runner = deps_.runner;
    // Balances the count taken in start; once the thread runs, start itself no longer calls left.
    runner.ended = [this] { left(); };
    ScrollRunnerContext context{monitor, region, control, shown, channel, frame_dump_dir_from_env()};
    std::lock_guard<std::mutex> held(thread_mutex_);
    // The slot was empty, so the previous runner is done or just returning.
    if (runner_.joinable()) runner_.join();
    // Assigning to a std::thread that is still joinable terminates the process, which is why the
    // old runner is joined first.
    runner_ = std::thread([this, runner = std::move(runner), context = std::move(context)]() mutable {
        // Copied before the context is moved away, because the handler below still needs it to
        // release the slot.
        const auto channel = context.channel;
        // An exception leaving a thread function would end the process. The handler frees the
        // slot, closes the control window and lowers the count, so a new capture can start.
        try {
            run_scroll_capture(std::move(runner), std::move(context));
        } catch (const std::exception& e) {
            diagnostic(std::string("스크롤 캡처 실패: ") + e.what());
            release_slot(channel);
            host().close(std::string(kScrollControlLabel));
            left();
        }
    });
    return {};
}

}  // namespace veltrox
