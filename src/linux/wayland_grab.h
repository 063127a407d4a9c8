#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/screen_grab.h"

namespace veltrox {

// One output's picture in the raw capture layout, with where it lies.
struct OutputShot {
    GrabMonitor monitor;
    Bytes pixels;
};

// A rectangle copied out of a raw capture `width` pixels wide; the rectangle lies inside it.
Bytes cut_raw(const Bytes& raw, uint32_t width, const Rect& local);

// Whether a monitor and a rectangle share any pixel.
bool monitor_meets(const GrabMonitor& monitor, const Rect& area);

// One way of reading the outputs' pixels on Wayland.
class OutputReader {
public:
    virtual ~OutputReader() = default;
    // Every output read at one instant; with `within`, a reader may leave out outputs that miss it.
    virtual Result<std::vector<OutputShot>> read(const std::optional<Rect>& within) = 0;
};

// The grab over a reader. A freeze lists the monitors and then asks for each one, so the listing
// reads them all at once and each monitor's picture is handed out once from that same instant;
// any other rectangle is read fresh and cut from the output that holds it.
class WaylandScreenGrab final : public ScreenGrab {
public:
    explicit WaylandScreenGrab(std::unique_ptr<OutputReader> reader) : reader_(std::move(reader)) {}
    Result<std::vector<GrabMonitor>> monitors() override;
    Result<Bytes> grab(const Rect& global) override;

private:
    std::mutex lock_;
    std::unique_ptr<OutputReader> reader_;
    std::vector<OutputShot> listed_;
};

}  // namespace veltrox
