// A pointer for the Wayland end-to-end tests, through the app's own virtual pointer: one request a line on
// standard input ("move X Y" in global physical pixels, "wheel N"), one answer a line ("ok" or the error).
// It stays until its input ends, so the compositor keeps a pointer on the seat for buttons pressed through
// `swaymsg seat - cursor press`.
#include <iostream>
#include <sstream>
#include <string>

#include "linux/wayland_virtual_pointer.h"

int main() {
    veltrox::WaylandVirtualPointer pointer(nullptr);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        veltrox::Status done = veltrox::fail("unknown request: " + line);
        if (int x = 0, y = 0; verb == "move" && (words >> x >> y)) done = pointer.set_cursor_position({x, y});
        if (int notches = 0; verb == "wheel" && (words >> notches)) done = pointer.wheel(notches);
        std::cout << (done ? std::string("ok") : done.error()) << std::endl;
    }
    return 0;
}
