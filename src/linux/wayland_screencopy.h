#pragma once
#include "linux/wayland_grab.h"

namespace veltrox {

// Outputs read through wlr-screencopy into shared-memory buffers: every output is asked in one burst,
// so all show the same frame of the compositor's, on a connection of the reader's own.
class ScreencopyReader final : public OutputReader {
public:
    Result<std::vector<OutputShot>> read(const std::optional<Rect>& within) override;
};

}  // namespace veltrox
