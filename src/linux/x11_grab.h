#pragma once
#include <memory>

#include "linux/x11_display.h"
#include "linux/x11_pixels.h"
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
    x11::Connection connection_;
    // The lease held by the grab under way, for the reader's error checks.
    x11::Connection::Lease* lease_ = nullptr;
    x11::PixelReader reader_;
};

}  // namespace veltrox
