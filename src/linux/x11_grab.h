#pragma once
#include <memory>

#include "linux/x11_display.h"
#include "platform/screen_grab.h"

namespace veltrox {

// Monitors through RandR and pixels from the root window, on a private connection.
class X11ScreenGrab final : public ScreenGrab {
public:
    X11ScreenGrab();
    ~X11ScreenGrab() override;
    Result<std::vector<GrabMonitor>> monitors() override;
    Result<Bytes> grab(const Rect& global) override;

private:
    struct SharedImage;
    x11::Connection connection_;
    std::unique_ptr<SharedImage> shared_;
    bool shm_usable_ = true;
};

}  // namespace veltrox
