#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/bytes.h"
#include "base/rect.h"
#include "core/capture_session.h"
#include "core/command_registry.h"
#include "core/session.h"
#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/window_host.h"

namespace veltrox {

inline constexpr const char* kNoPinText = "고정 이미지가 없습니다";
inline constexpr const char* kNoClipboardText = "클립보드를 쓸 수 없습니다";
inline constexpr const char* kNoPointerText = "포인터 위치를 알 수 없습니다";

// A clipboard pin takes at most this share of its monitor.
inline constexpr double kClipboardPinShare = 0.8;

struct ClosedPin {
    Bytes png;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t center_x = 0;
    int32_t center_y = 0;
};

inline constexpr size_t kMaxClosedPins = 20;

struct PinsDeps {
    Session& session;
    WindowHost& host;
    CaptureSession& capture;
    Clipboard* clipboard = nullptr;
    Input* input = nullptr;
    // Hands a pinned picture to automatic saving; empty when nothing can save.
    std::function<void(std::span<const uint8_t>)> auto_save;
};

// The pin store: pins made, fetched, closed, remembered and restored, and the two global toggles.
class Pins {
public:
    explicit Pins(PinsDeps deps);
    void register_commands(CommandRegistry& commands);

    // A new pin window on `rect` showing `png`; the record keeps rect's size as the creation size.
    Status create_pin(Bytes png, const Rect& rect);
    // A pin of a `width` × `height` picture centred on the pointer, fitted into its monitor.
    Status pin_at_cursor(Bytes png, uint32_t width, uint32_t height);
    // The label for a new pin; numbers are never reused within a run.
    std::string next_pin_label();
    bool pins_hidden() const { return pins_hidden_; }
    bool click_through() const { return click_through_; }

private:
    OverlayAnswer pin_image(const Call& call);
    Answer get_pin(const Call& call);
    Answer close_pin(const std::string& label);
    Answer delete_pin(const std::string& label);
    Status pin_clipboard();
    Status restore_closed_pin();
    void toggle_pins_hidden();
    void toggle_click_through();
    Result<Rect> monitor_at(Point at);
    // Removes the record of a pin that is going away; none when it had no record.
    Result<std::optional<PinRecord>> take_record(const std::string& label);
    // Appends to the closed pins, dropping the oldest beyond the limit.
    void remember(ClosedPin closed);

    PinsDeps deps_;
    // Pins closed this run, oldest first, at most kMaxClosedPins.
    PoisonLock<std::deque<ClosedPin>> closed_pins_;
    std::atomic<uint32_t> pin_counter_{0};
    std::atomic<bool> pins_hidden_{false};
    std::atomic<bool> click_through_{false};
};

}  // namespace veltrox
