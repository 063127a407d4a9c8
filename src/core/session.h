#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/rect.h"
#include "core/poison_lock.h"

namespace veltrox {

struct PinRecord {
    Bytes png;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The control channel of a running scroll capture.
struct ScrollControl;

// Run-time state that more than one module reads or writes; never saved. What one module
// alone keeps lives with it. Each group has its own lock and no code path holds two of them.
struct Session {
    // Each open pin's picture, by pin label: the pin store, its geometry, and the capture that replaces an edited pin.
    PoisonLock<std::map<std::string, PinRecord>> pins;
    // Each pin shrunk to a thumbnail, by label, with the place and size to restore.
    PoisonLock<std::map<std::string, Rect>> thumbnails;
    // Filled while a scroll capture runs; a capture and a pin edit wait for it to empty.
    PoisonLock<std::shared_ptr<ScrollControl>> scroll;

    // The hotkeys' pause, shown by the tray and the settings view.
    std::atomic<bool> paused{false};
    // Set by the control page, read by the scroll runner.
    std::atomic<bool> auto_scroll{false};
};

}  // namespace veltrox
