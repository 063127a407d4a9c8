#pragma once
#include "linux/clipboard_reader.h"

namespace veltrox {

// The Wayland clipboard through the compositor's data-control protocol (wlroots, KDE) on a private
// connection: it needs no focused surface, which a plain client's clipboard offer does.
class WaylandClipboardReader final : public ClipboardReader {
public:
    explicit WaylandClipboardReader(int step_timeout_ms = 2000);
    Result<std::optional<ClipboardImage>> read(const TypePick& pick, uint64_t max_bytes) override;

private:
    int step_timeout_ms_;
};

}  // namespace veltrox
