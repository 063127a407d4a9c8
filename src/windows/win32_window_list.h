#pragma once
#include "platform/window_list.h"

namespace veltrox {

// Other programs' top-level windows through EnumWindows, front-most first, as DWM frames them.
class Win32WindowList final : public WindowList {
public:
    std::vector<Rect> visible_windows() override;
};

}  // namespace veltrox
