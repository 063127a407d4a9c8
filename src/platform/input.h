#pragma once
#include "base/rect.h"
#include "base/result.h"

namespace veltrox {

// The pointer, read and driven at global physical positions. Moving it is the
// window host's (it moves it through a window).
class Input {
public:
    virtual ~Input() = default;
    virtual Result<Point> cursor_position() = 0;
    // Positive notches scroll up, negative down; one notch is 120 wheel units.
    virtual Status wheel(int notches) = 0;
};

}  // namespace veltrox
