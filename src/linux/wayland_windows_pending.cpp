#include <cstdio>
#include <unistd.h>

#include "linux/wayland_platform.h"

namespace veltrox {

// Stands until the layer-shell window system lands; this file goes with it.
std::unique_ptr<WindowSystem> make_wayland_window_system(const WaylandFeatures&) {
    std::fputs("veltrox: windows on Wayland are not built yet; start with GDK_BACKEND=x11\n", stderr);
    std::fflush(stderr);
    _exit(1);
}

}  // namespace veltrox
