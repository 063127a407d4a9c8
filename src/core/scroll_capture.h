#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/rect.h"
#include "base/result.h"
#include "core/capture_session.h"
#include "core/command_registry.h"
#include "core/scroll_control.h"
#include "core/scroll_runner.h"
#include "core/session.h"
#include "platform/window_host.h"

namespace veltrox {

inline constexpr const char* kScrollBusyText = "이미 스크롤 캡처 중입니다";
inline constexpr const char* kRegionOffScreenText = "선택 영역이 화면 밖입니다";
inline constexpr const char* kNoScrollCaptureText = "진행 중인 스크롤 캡처가 없습니다";

// The control window in logical pixels; it grows with the monitor's scale.
inline constexpr Size kScrollControlLogicalSize{300, 130};
// Gap between the region and the control window.
inline constexpr int32_t kScrollControlGap = 12;

// The region clipped to a monitor of `monitor_size`, monitor-local; none when nothing of it is on the monitor.
std::optional<Rect> clip_region(int32_t x, int32_t y, uint32_t w, uint32_t h, Size monitor_size);

Size scroll_control_size(double scale);

// Right-aligned with the region, below it if it fits, else above, else inside near its top; kept on the monitor.
// `region` is global.
Point scroll_control_position(const Rect& monitor, const Rect& region, Size window);

struct ScrollCaptureDeps {
    // Handed to every runner; its `ended` is set per capture.
    ScrollRunnerDeps runner;
    CaptureSession& capture;
};

// The scroll capture's commands and the one runner thread behind them.
class ScrollCapture {
public:
    explicit ScrollCapture(ScrollCaptureDeps deps);
    // Cancels a capture still running and waits for its thread.
    ~ScrollCapture();
    ScrollCapture(const ScrollCapture&) = delete;
    ScrollCapture& operator=(const ScrollCapture&) = delete;

    void register_commands(CommandRegistry& commands);

    // With a capture starting or running: cancels it, runs `after` once it has ended and answers true.
    // Otherwise answers false and `after` is not run.
    bool cancel_then(std::function<void()> after);

private:
    Session& session() { return deps_.runner.session; }
    WindowHost& host() { return deps_.runner.host; }
    Answer start(const Call& call);
    // Steps after the slot is claimed; on failure the caller gives the slot back.
    Status launch(const std::string& caller, const Rect& monitor, const Rect& region,
                  const std::shared_ptr<ScrollControl>& channel);
    // Empties the slot if it still holds `channel`.
    void release_slot(const std::shared_ptr<ScrollControl>& channel);
    Status send(ControlMessage message);
    // A start or a runner is over: the last one out runs what a quit left waiting.
    void left();

    ScrollCaptureDeps deps_;

    std::mutex activity_mutex_;
    // Starts in progress plus the running capture.
    int active_ = 0;
    // Set by the first quit; later starts cancel themselves at once.
    bool closing_ = false;
    std::function<void()> after_;

    std::mutex thread_mutex_;
    std::thread runner_;
};

// VELTROX_SCROLL_DEBUG_DIR when set.
std::optional<std::filesystem::path> frame_dump_dir_from_env();

}  // namespace veltrox
