#pragma once
#include <windows.h>

#include <set>

namespace veltrox {

// A primary-button press on a listed window that moves past the system's drag distance moves the
// window with the pointer; a press that stays put is left to the page. The press and release still
// reach the window (and its view, in another process): the pointer is watched through a low-level
// mouse hook, which never swallows an event. The hook runs on the thread that adds the first window.
class Win32WindowDrag {
public:
    Win32WindowDrag() = default;
    ~Win32WindowDrag();
    Win32WindowDrag(const Win32WindowDrag&) = delete;
    Win32WindowDrag& operator=(const Win32WindowDrag&) = delete;

    void add(HWND window);
    void remove(HWND window);

private:
    static LRESULT CALLBACK hook(int code, WPARAM message, LPARAM data);
    void on_mouse(UINT message, POINT at, DWORD time);

    std::set<HWND> windows_;
    HHOOK hook_ = nullptr;

    HWND pressed_ = nullptr;  // the window under a press that may become a drag
    bool moving_ = false;
    POINT press_at_{};
    POINT window_at_{};
    DWORD press_time_ = 0;
    bool press_was_double_ = false;
};

}  // namespace veltrox
