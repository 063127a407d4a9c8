#pragma once
#include <vector>

#include "base/rect.h"

namespace veltrox {

// Visible top-level windows of other programs, front-most first, each as its
// visible frame in global physical pixels. Never fails: what cannot be read is skipped.
class WindowList {
public:
    virtual ~WindowList() = default;
    virtual std::vector<Rect> visible_windows() = 0;
};

}  // namespace veltrox
