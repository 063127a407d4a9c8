#pragma once
#include "linux/x11_display.h"
#include "platform/window_list.h"

namespace veltrox {

// Other programs' windows as the window manager lists them (EWMH), on a private connection.
class X11WindowList final : public WindowList {
public:
    std::vector<Rect> visible_windows() override;

private:
    x11::Connection connection_;
};

}  // namespace veltrox
