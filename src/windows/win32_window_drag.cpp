#include "windows/win32_window_drag.h"

#include <cstdlib>

namespace veltrox {

namespace {

// A low-level hook carries no context of its own; one drag serves the thread's windows.
thread_local Win32WindowDrag* current = nullptr;

bool beyond(POINT a, POINT b, int metric_x, int metric_y) {
    return std::abs(a.x - b.x) >= GetSystemMetrics(metric_x) || std::abs(a.y - b.y) >= GetSystemMetrics(metric_y);
}

}  // namespace

Win32WindowDrag::~Win32WindowDrag() {
    if (hook_) UnhookWindowsHookEx(hook_);
    if (current == this) current = nullptr;
}

void Win32WindowDrag::add(HWND window) {
    windows_.insert(window);
    if (hook_) return;
    current = this;
    hook_ = SetWindowsHookExW(WH_MOUSE_LL, &Win32WindowDrag::hook, GetModuleHandleW(nullptr), 0);
}

void Win32WindowDrag::remove(HWND window) {
    windows_.erase(window);
    if (pressed_ == window) pressed_ = nullptr;
    // Unhooked once nothing is left to drag: every pointer event of the desktop passes through it.
    if (windows_.empty() && hook_) {
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }
}

LRESULT CALLBACK Win32WindowDrag::hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && current) {
        const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        current->on_mouse(static_cast<UINT>(message), event->pt, event->time);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void Win32WindowDrag::on_mouse(UINT message, POINT at, DWORD time) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            HWND under = WindowFromPoint(at);
            HWND top = under ? GetAncestor(under, GA_ROOT) : nullptr;
            // A double-click's second press must not arm a move, so the page gets its dblclick.
            const bool second = time - press_time_ <= GetDoubleClickTime() &&
                                !beyond(at, press_at_, SM_CXDOUBLECLK, SM_CYDOUBLECLK) && !press_was_double_;
            press_was_double_ = second;
            press_time_ = time;
            press_at_ = at;
            moving_ = false;
            pressed_ = nullptr;
            RECT rect;
            if (!second && top && windows_.count(top) && GetWindowRect(top, &rect)) {
                pressed_ = top;
                window_at_ = {rect.left, rect.top};
            }
            return;
        }
        case WM_MOUSEMOVE:
            if (!pressed_) return;
            if (!moving_ && !beyond(at, press_at_, SM_CXDRAG, SM_CYDRAG)) return;
            moving_ = true;
            // From where the press was, so the window follows the whole way the pointer went.
            SetWindowPos(pressed_, nullptr, window_at_.x + at.x - press_at_.x, window_at_.y + at.y - press_at_.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        case WM_LBUTTONUP:
            if (pressed_ && moving_)
                SetWindowPos(pressed_, nullptr, window_at_.x + at.x - press_at_.x, window_at_.y + at.y - press_at_.y, 0,
                             0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            pressed_ = nullptr;
            moving_ = false;
            return;
        default: return;
    }
}

}  // namespace veltrox
