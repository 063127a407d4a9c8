#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_host.h"

namespace veltrox {

class Win32WindowDrag;

// The app's Win32 windows: placement, stacking, focus, opacity, click-through, parking and dragging.
// The web views never reach the window system but through this. Positions and sizes are physical
// pixels of the virtual screen (the process is per-monitor DPI aware); every call runs on the thread
// that made the system, whose message loop serves the windows.
class Win32WindowSystem {
public:
    struct Events {
        // The client area changed size; the window's view follows it.
        std::function<void(HWND, Size client)> resized;
        // The window moved on the screen.
        std::function<void(HWND)> moved;
        // The window got the keyboard focus; the view takes it on.
        std::function<void(HWND)> focused;
        // The window is going away.
        std::function<void(HWND)> destroyed;
    };

    explicit Win32WindowSystem(Events events = {});
    ~Win32WindowSystem();
    Win32WindowSystem(const Win32WindowSystem&) = delete;
    Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

    // A hidden window for `attributes`.
    Result<HWND> make_window(const std::string& label, const WindowAttributes& attributes);
    void destroy(HWND window);
    std::optional<std::string> label_of(HWND window) const;

    double scale(HWND window);
    void move(HWND window, Point at);
    Point position(HWND window);
    void resize(HWND window, Size size);
    Size size(HWND window);
    Result<std::vector<Monitor>> monitors();

    // Keeps a monitor-covering window shown but wholly outside the virtual screen, and gives the
    // keyboard back to the window that had it before an overlay took it.
    void park(HWND window, Size size);
    // Puts a parked window at `at`, above everything, without taking the keyboard.
    void unpark(HWND window, Point at);
    // Shows an ordinary window; with `activate` it also takes the keyboard.
    void show(HWND window, bool activate);
    void hide(HWND window);
    bool is_shown(HWND window) const;
    // Gives a shown window the keyboard.
    Status focus(HWND window);
    // Lets go of the pointer the app holds.
    void release_input();

    // 0 to 1; a layered window while below 1.
    void set_opacity(HWND window, double opacity);
    // Mouse input passes through to whatever is below.
    void set_click_through(HWND window, bool click_through);
    // Whether the system keeps the window out of screen grabs. Where it cannot, the scroll capture
    // keeps the rows the window covers out of its frames itself.
    bool excluded_from_capture(HWND window) const;

private:
    struct State {
        std::string label;
        WindowAttributes attributes;
        double opacity = 1.0;
        bool click_through = false;
        bool excluded_from_capture = false;
    };

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    State* state(HWND window);
    const State* state(HWND window) const;
    void apply_layering(HWND window, const State& state);
    bool is_overlay(HWND window) const;

    Events events_;
    std::map<HWND, State> states_;
    std::unique_ptr<Win32WindowDrag> drag_;
    // The window that had the keyboard before an overlay took it; it gets it back when the overlay goes.
    HWND focus_before_overlay_ = nullptr;
};

}  // namespace veltrox
