#pragma once
#include <cmath>
#include <concepts>
#include <limits>
#include <string>

#include "base/rect.h"
#include "core/command_registry.h"
#include "core/session.h"
#include "platform/input.h"
#include "platform/window_host.h"

namespace veltrox {

inline constexpr double kMinZoomedSide = 24;
inline constexpr double kMaxZoomedSide = 8192;
inline constexpr uint32_t kThumbnailSide = 160;

// Nearest integer, halves away from zero, saturated to the target type; NaN becomes 0.
template <std::integral T>
T round_saturated(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(rounded);
}

// The window's rectangle as the host has it now; a dragged pin is never described by a stale copy.
Result<Rect> window_rect(WindowHost& host, const std::string& label);

// Zoom, resize, turn and thumbnail: each command reshapes the pin window that calls it.
class PinGeometry {
public:
    PinGeometry(Session& session, WindowHost& host, Input* input);
    void register_commands(CommandRegistry& commands);

private:
    Answer zoom(const Call& call);
    Answer resize_to(const Call& call);
    Answer swap_axes(const Call& call);
    Answer toggle_thumbnail(const Call& call);
    Answer place(const std::string& label, const Rect& rect);

    Session& session_;
    WindowHost& host_;
    Input* input_;
};

}  // namespace veltrox
