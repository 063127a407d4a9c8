#pragma once
#include "platform/screen_grab.h"

namespace veltrox {

// Monitors from EnumDisplayMonitors in physical pixels, pixels through BitBlt and GetDIBits.
// The process must be per-monitor DPI aware (the manifest), or the system hands out scaled values.
class GdiScreenGrab final : public ScreenGrab {
public:
    Result<std::vector<GrabMonitor>> monitors() override;
    Result<Bytes> grab(const Rect& global) override;
};

}  // namespace veltrox
