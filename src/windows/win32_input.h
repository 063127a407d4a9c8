#pragma once
#include "platform/input.h"

namespace veltrox {

// The cursor through SetCursorPos and GetCursorPos, the wheel through SendInput.
class Win32Input final : public Input {
public:
    Result<Point> cursor_position() override;
    Status set_cursor_position(Point at) override;
    Status wheel(int notches) override;
};

}  // namespace veltrox
