#pragma once
#include <functional>
#include <vector>

#include "base/bytes.h"
#include "base/rect.h"
#include "base/result.h"

namespace veltrox {

// What reached the curtain while it held the input.
struct CurtainInput {
    enum class Kind { escape, press, release };
    Kind kind = Kind::escape;
    Point at;  // global physical pixels, for the primary button's press and release
};

// Freezes the screen from the display server itself, before any page has painted: a copy of each monitor
// is shown above every window and the keyboard and pointer are held, until the overlays take over.
class ScreenCurtain {
public:
    virtual ~ScreenCurtain() = default;
    // Called on the UI thread with keys and presses that reach the curtain. Set once, before the first freeze.
    virtual void set_input_handler(std::function<void(const CurtainInput&)> handler) = 0;
    // Copies every monitor (global physical rectangles) at once, shows the copies and holds the input.
    // Answers each copy's pixels in the raw capture layout: exactly what is shown.
    virtual Result<std::vector<Bytes>> freeze(const std::vector<Rect>& monitors) = 0;
    // Takes away the copy over one monitor; the pointer is let go, and the keyboard too once no copy is left
    // and no window of ours has taken it meanwhile.
    virtual void lift(const Rect& monitor) = 0;
    // Takes every copy away and lets go of the input.
    virtual void lift_all() = 0;
};

}  // namespace veltrox
