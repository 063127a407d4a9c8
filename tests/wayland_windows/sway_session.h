// What the Wayland tests read and drive on the running sway: screen pixels through grim, keys through wtype,
// the tree and the seat's cursor through swaymsg, and a plain GTK window of another process.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/rect.h"

namespace veltrox::sway_test {

using namespace std::chrono_literals;

inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A command's standard output, or nullopt when it failed. Arguments are passed without a shell.
std::optional<std::string> run(const std::vector<std::string>& argv);
// One pixel of the screen, at layout (logical) coordinates.
std::optional<Rgb> screen_pixel(int x, int y);
bool swaymsg(const std::string& command);
Json sway_tree();
bool type_key(const std::string& key);

// A GTK window of its own process, filled with one colour, floating at a layout position.
class ColourWindow {
public:
    ColourWindow(const std::string& title, Rgb colour, Rect at);
    ~ColourWindow();
    bool shown() const { return shown_; }
    // How many button presses it has had.
    int presses() const;

private:
    int pid_ = -1;
    std::string title_;
    std::string presses_file_;
    bool shown_ = false;
};

}  // namespace veltrox::sway_test
