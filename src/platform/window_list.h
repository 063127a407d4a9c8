#pragma once
#include <vector>

#include "core/rect.h"
#include "core/result.h"

namespace veltrox {

// Visible top-level windows of other programs, front-most first, as their visible frames.
class WindowList {
public:
    virtual ~WindowList() = default;
    virtual Result<std::vector<Rect>> visible_windows() = 0;
};

}  // namespace veltrox
