// Reads one KWin output through the screenshot interface, as the app does, into a file of the raw
// capture layout; the KWin tests compare it with what they put on the screen.
#include <cstdio>
#include <fstream>

#include "linux/kwin_screenshot.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kwin_probe OUTPUT FILE\n");
        return 2;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus || !veltrox::kwin_screenshot_offered(bus, 5000)) {
        std::fprintf(stderr, "no KWin screenshot interface on the session bus\n");
        return 3;
    }
    auto shot = veltrox::kwin_capture_screen(bus, argv[1]);
    if (!shot) {
        std::fprintf(stderr, "%s\n", shot.error().c_str());
        return 1;
    }
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(shot->data()), shot->size());
    return 0;
}
