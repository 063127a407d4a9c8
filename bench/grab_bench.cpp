// Request to frozen for the grab alone: every monitor read into the frozen images, as a freeze without a
// curtain does (the monitors listed, then each one's picture). On a Wayland display both paths are timed,
// wlr-screencopy and the Screenshot portal; on X11 the X11 grab. Prints medians, never passes or fails.
//   bench/grab_bench.sh            both sizes on sway headless (two outputs) beside X11 of the same pixel count
//   build/bench/grab_bench [reps]  on the current display
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/monitor_grab.h"
#include "linux/wayland_grab.h"
#include "linux/wayland_portal_screenshot.h"
#include "linux/wayland_screencopy.h"
#include "linux/x11_grab.h"

namespace {

using namespace veltrox;

void time_freezes(const char* name, ScreenGrab& grab, int reps) {
    auto listed = grab.monitors();
    if (!listed) {
        std::printf("%-11s failed: %s\n", name, listed.error().c_str());
        return;
    }
    std::vector<Rect> rects;
    uint64_t pixels = 0;
    for (const GrabMonitor& m : *listed) {
        rects.push_back({m.x, m.y, m.width, m.height});
        pixels += uint64_t{m.width} * m.height;
    }
    std::vector<double> ms;
    for (int i = 0; i < reps + 1; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto images = grab_monitors(grab, rects);
        const auto end = std::chrono::steady_clock::now();
        if (!images) {
            std::printf("%-11s failed: %s\n", name, images.error().c_str());
            return;
        }
        // The first run pays for connections and the portal's start.
        if (i > 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-11s %zu monitors, %.1f Mpx: request to frozen median %.1f ms (min %.1f, max %.1f, %d runs)\n", name,
                rects.size(), pixels / 1e6, ms[ms.size() / 2], ms.front(), ms.back(), reps);
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (std::getenv("WAYLAND_DISPLAY")) {
        WaylandScreenGrab screencopy(std::make_unique<ScreencopyReader>());
        time_freezes("screencopy", screencopy, reps);
        WaylandScreenGrab portal(std::make_unique<PortalScreenshotReader>());
        time_freezes("portal", portal, reps);
    } else {
        X11ScreenGrab x11;
        time_freezes("x11", x11, reps);
    }
    return 0;
}
