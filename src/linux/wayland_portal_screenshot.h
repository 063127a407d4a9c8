#pragma once
#include "linux/wayland_grab.h"

namespace veltrox {

// The whole desktop as one picture from the desktop portal's Screenshot (not interactive),
// cut into the outputs the compositor lists. The portal writes a file; it is read and removed.
class PortalScreenshotReader final : public OutputReader {
public:
    Result<std::vector<OutputShot>> read(const std::optional<Rect>& within) override;
};

}  // namespace veltrox
