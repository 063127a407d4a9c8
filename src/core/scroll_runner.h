#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "base/rect.h"
#include "base/result.h"
#include "core/scroll_control.h"
#include "core/session.h"
#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/screen_grab.h"
#include "platform/window_host.h"

namespace veltrox {

// Time as the runner lives it; tests pass one that only pretends to wait.
class ScrollClock {
public:
    virtual ~ScrollClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // The oldest control message, waiting at most `timeout` for one.
    virtual std::optional<ControlMessage> wait_message(ScrollControl& channel, std::chrono::milliseconds timeout) = 0;
};

// The steady clock and real waits.
std::unique_ptr<ScrollClock> make_real_scroll_clock();

// What the runner reaches for; all of it outlives the runner.
struct ScrollRunnerDeps {
    Session& session;
    WindowHost& host;
    ScreenGrab& grab;
    ScrollClock& clock;
    Input* input = nullptr;
    Clipboard* clipboard = nullptr;
    // Hands the result to automatic saving; empty when nothing can save.
    std::function<void(std::span<const uint8_t>)> auto_save;
    // Pins a picture at the mouse cursor as a clipboard pin is pinned.
    std::function<Status(Bytes png, uint32_t width, uint32_t height)> pin_at_cursor;
    // Told once the runner has cleaned up (slot empty, control window closed).
    std::function<void()> ended;
};

// One scroll capture, moved into the runner.
struct ScrollRunnerContext {
    Rect monitor;  // global physical pixels
    Rect region;   // relative to the monitor, clipped to it, never empty
    Rect control;  // the control window as placed, global
    // False when the control window covers part of the region: it stays hidden until the first frame is grabbed.
    bool control_shown = true;
    std::shared_ptr<ScrollControl> channel;
    // Every grabbed frame is written there as a PNG when set.
    std::optional<std::filesystem::path> frame_dump_dir;
};

// Runs the whole capture on the calling thread and returns when it has ended and cleaned up.
void run_scroll_capture(ScrollRunnerDeps deps, ScrollRunnerContext context);

}  // namespace veltrox
