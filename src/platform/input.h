#pragma once
#include "base/rect.h"
#include "base/result.h"

namespace veltrox {

// The pointer, read, moved and driven at global physical positions: pixels of
// the virtual desktop, the primary monitor's top-left at (0, 0).
class Input {
public:
    virtual ~Input() = default;
    virtual Result<Point> cursor_position() = 0;
    virtual Status set_cursor_position(Point at) = 0;
    // Positive notches scroll up, negative down; one notch is 120 wheel units.
    virtual Status wheel(int notches) = 0;
};

}  // namespace veltrox
