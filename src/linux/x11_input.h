#pragma once
#include "linux/x11_display.h"
#include "platform/input.h"

namespace veltrox {

// The pointer read with XQueryPointer, moved with XWarpPointer and the wheel driven
// through XTest, on a private connection.
class X11Input final : public Input {
public:
    Result<Point> cursor_position() override;
    Status set_cursor_position(Point at) override;
    Status wheel(int notches) override;

private:
    x11::Connection connection_;
};

}  // namespace veltrox
