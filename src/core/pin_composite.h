#pragma once
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/image.h"
#include "base/rect.h"

namespace veltrox {

// A pin reopened in the overlay: which pin, its picture as the page drew it, and where it stood.
struct PinEditInput {
    RgbaImage picture;
    Rect rect;  // global; the picture's size
    std::string pin;
};

// Where the pin landed in the frozen screen: the monitor's index and the picture's visible part, monitor-local.
struct PinPlacement {
    size_t monitor = 0;
    Rect preselect;
};

// Paints the pin into the raw capture of the monitor showing most of it and makes the covered
// pixels opaque; none, and nothing painted, when the pin is on no monitor.
std::optional<PinPlacement> composite_pin(const PinEditInput& edit, const std::vector<Rect>& monitors,
                                          std::vector<Bytes>& captures);

}  // namespace veltrox
