#pragma once
#include "core/rect.h"
#include "core/result.h"

namespace veltrox {

// Synthetic pointer input at global physical positions.
class Input {
public:
    virtual ~Input() = default;
    virtual Result<Point> cursor_position() = 0;
    virtual Status move_cursor(Point at) = 0;
    // Positive notches scroll up, negative down; one notch is 120 wheel units.
    virtual Status wheel(int notches) = 0;
};

}  // namespace veltrox
