#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/rect.h"
#include "core/poison_lock.h"

namespace veltrox {

// One monitor's frozen capture, keyed in Session by its overlay label.
struct OverlayCapture {
    // Exactly the raw capture bytes that get_capture answers; shared so answering copies nothing.
    std::shared_ptr<const Bytes> payload;
    std::vector<Rect> windows;  // monitor-local, front-most first
    Rect monitor;  // global
    std::optional<Rect> preselect;  // monitor-local
};

struct PinRecord {
    Bytes png;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct ClosedPin {
    Bytes png;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t center_x = 0;
    int32_t center_y = 0;
};

inline constexpr size_t kMaxClosedPins = 20;

// The control channel of a running scroll capture.
struct ScrollControl;

// Run-time state shared by commands, actions and jobs; never saved. Each group
// has its own lock and no code path holds two of them.
struct Session {
    // Pins closed this run, oldest first, at most kMaxClosedPins.
    PoisonLock<std::deque<ClosedPin>> closed_pins;
    // The pin whose picture is open for editing in the overlay, hidden meanwhile.
    PoisonLock<std::optional<std::string>> editing_pin;
    // Each overlay label's frozen capture; empty outside a capture.
    PoisonLock<std::map<std::string, OverlayCapture>> overlays;
    // Each open pin's picture, by pin label.
    PoisonLock<std::map<std::string, PinRecord>> pins;
    // Each pin shrunk to a thumbnail, by label, with the place and size to restore.
    PoisonLock<std::map<std::string, Rect>> thumbnails;
    // Filled while a scroll capture runs.
    PoisonLock<std::shared_ptr<ScrollControl>> scroll;
    // The folder the last save-as went to, where the next one opens.
    PoisonLock<std::optional<std::filesystem::path>> save_folder;

    std::atomic<uint32_t> pin_counter{0};
    std::atomic<bool> capturing{false};
    std::atomic<bool> pins_hidden{false};
    std::atomic<bool> edit_consumed{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> click_through{false};
    std::atomic<bool> auto_scroll{false};

    // The label for a new pin; numbers are never reused within a run.
    std::string next_pin_label();
};

}  // namespace veltrox
