#include "windows/win32_window_system.h"

#include <algorithm>
#include <cmath>

#include "windows/wide_text.h"
#include "windows/win32_error_text.h"
#include "windows/win32_monitors.h"
#include "windows/win32_window_drag.h"

namespace veltrox {

namespace {

constexpr const wchar_t* kPlainClass = L"veltrox.window";
constexpr const wchar_t* kShadowClass = L"veltrox.window.shadow";
constexpr const char* kHiddenFocusText = "보이지 않는 창에는 포커스를 줄 수 없습니다";
constexpr const char* kFocusRefusedText = "키보드 포커스를 가져오지 못했습니다";
constexpr int kParkMargin = 64;

void register_class(const wchar_t* name, UINT style, WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = style;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A page that is clear, or not drawn yet, is seen over white, as on Linux without a compositor.
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = name;
    RegisterClassExW(&window_class);  // already registered by an earlier system is fine
}

DWORD style_for(const WindowAttributes& a) {
    if (a.frameless) return WS_POPUP | WS_CLIPCHILDREN;
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!a.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    return style;
}

DWORD ex_style_for(const WindowAttributes& a) {
    DWORD ex = 0;
    if (a.always_on_top || a.covers_monitor) ex |= WS_EX_TOPMOST;
    // A tool window has no taskbar button and no Alt+Tab entry.
    ex |= a.skip_taskbar || a.covers_monitor ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    return ex;
}

bool is_foreground_of_ours(HWND window) { return window && GetForegroundWindow() == window; }

}  // namespace

Win32WindowSystem::Win32WindowSystem(Events events)
    : events_(std::move(events)), drag_(std::make_unique<Win32WindowDrag>()) {
    register_class(kPlainClass, 0, &Win32WindowSystem::procedure);
    register_class(kShadowClass, CS_DROPSHADOW, &Win32WindowSystem::procedure);
}

Win32WindowSystem::~Win32WindowSystem() {
    std::vector<HWND> left;
    for (auto& [window, state] : states_) left.push_back(window);
    for (HWND window : left) DestroyWindow(window);
}

Result<HWND> Win32WindowSystem::make_window(const std::string& label, const WindowAttributes& attributes) {
    // Frameless windows with a shadow take the system's drop shadow; framed ones have the frame's.
    const wchar_t* class_name = attributes.frameless && attributes.shadow ? kShadowClass : kPlainClass;
    const DWORD style = style_for(attributes);
    const int x = attributes.frameless ? 0 : CW_USEDEFAULT;
    const int y = attributes.frameless ? 0 : CW_USEDEFAULT;
    const std::wstring title = widen(attributes.title.empty() ? "veltrox" : attributes.title);
    HWND window = CreateWindowExW(ex_style_for(attributes), class_name, title.c_str(), style, x, y,
                                  static_cast<int>(attributes.size.w), static_cast<int>(attributes.size.h), nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return fail(win32_error_text("CreateWindowExW"));
    State& state = states_[window];
    state.label = label;
    state.attributes = attributes;
    if (attributes.excluded_from_capture) {
        // Fails where the desktop is not composed (and under Wine); the scroll capture then leaves the
        // rows under the window out of its frames.
        state.excluded_from_capture = SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE) != FALSE;
    }
    if (attributes.drags_window) drag_->add(window);
    return window;
}

void Win32WindowSystem::destroy(HWND window) { DestroyWindow(window); }

Win32WindowSystem::State* Win32WindowSystem::state(HWND window) {
    auto found = states_.find(window);
    return found == states_.end() ? nullptr : &found->second;
}

const Win32WindowSystem::State* Win32WindowSystem::state(HWND window) const {
    auto found = states_.find(window);
    return found == states_.end() ? nullptr : &found->second;
}

std::optional<std::string> Win32WindowSystem::label_of(HWND window) const {
    if (const State* s = state(window)) return s->label;
    return std::nullopt;
}

bool Win32WindowSystem::is_overlay(HWND window) const {
    const State* s = state(window);
    return s && s->attributes.covers_monitor;
}

LRESULT CALLBACK Win32WindowSystem::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32WindowSystem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(window, message, wparam, lparam);
}

LRESULT Win32WindowSystem::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            if (events_.resized && wparam != SIZE_MINIMIZED)
                events_.resized(window, Size{LOWORD(lparam), HIWORD(lparam)});
            return 0;
        case WM_MOVE:
            if (events_.moved) events_.moved(window);
            return 0;
        case WM_SETFOCUS:
            if (events_.focused) events_.focused(window);
            return 0;
        case WM_CLOSE: {
            // The settings window is kept so the tray can show it again.
            const State* s = state(window);
            if (s && s->label == "main") {
                ShowWindow(window, SW_HIDE);
                return 0;
            }
            DestroyWindow(window);
            return 0;
        }
        case WM_DPICHANGED:
            // Sizes are the core's, in physical pixels: a window crossing to another monitor keeps its own.
            return 0;
        case WM_DESTROY:
            if (events_.destroyed) events_.destroyed(window);
            drag_->remove(window);
            if (focus_before_overlay_ == window) focus_before_overlay_ = nullptr;
            states_.erase(window);
            return 0;
        default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

double Win32WindowSystem::scale(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    return dpi ? static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI : 1.0;
}

void Win32WindowSystem::move(HWND window, Point at) {
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Point Win32WindowSystem::position(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.left, rect.top};
}

void Win32WindowSystem::resize(HWND window, Size size) {
    SetWindowPos(window, nullptr, 0, 0, static_cast<int>(size.w), static_cast<int>(size.h),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Size Win32WindowSystem::size(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return {static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top)};
}

Result<std::vector<Monitor>> Win32WindowSystem::monitors() {
    auto found = enumerate_monitors();
    if (!found) return fail(found.error());
    if (found->empty()) return fail("모니터가 없습니다");
    std::vector<Monitor> list;
    for (auto& m : *found) list.push_back(Monitor{m.rect, m.scale, std::move(m.name)});
    return list;
}

void Win32WindowSystem::park(HWND window, Size size) {
    // From the size asked for, not the current one, and left of and above the whole virtual screen,
    // which reaches into negative coordinates where a monitor is left of or above the primary one.
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN) - static_cast<int>(size.w) - kParkMargin;
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN) - static_cast<int>(size.h) - kParkMargin;
    const bool had_keyboard = is_foreground_of_ours(window);
    // Still shown, so its page keeps drawing and a show never reveals an old frame.
    SetWindowPos(window, HWND_TOPMOST, x, y, static_cast<int>(size.w), static_cast<int>(size.h),
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (!had_keyboard) return;
    release_input();
    HWND back = std::exchange(focus_before_overlay_, nullptr);
    // The window may have gone meanwhile: the desktop then has the keyboard, never a window off the screen.
    if (!back || !IsWindow(back) || !SetForegroundWindow(back)) SetForegroundWindow(GetDesktopWindow());
}

void Win32WindowSystem::unpark(HWND window, Point at) {
    SetWindowPos(window, HWND_TOPMOST, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void Win32WindowSystem::show(HWND window, bool activate) {
    const State* s = state(window);
    const bool on_top = s && (s->attributes.always_on_top || s->attributes.covers_monitor);
    SetWindowPos(window, on_top ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | (activate ? 0 : SWP_NOACTIVATE));
    if (activate) (void)focus(window);
}

void Win32WindowSystem::hide(HWND window) { ShowWindow(window, SW_HIDE); }

bool Win32WindowSystem::is_shown(HWND window) const { return IsWindowVisible(window) != FALSE; }

Status Win32WindowSystem::focus(HWND window) {
    if (!IsWindowVisible(window)) return fail(kHiddenFocusText);
    HWND before = GetForegroundWindow();
    if (is_overlay(window) && before != window && !is_overlay(before)) focus_before_overlay_ = before;
    if (!SetForegroundWindow(window)) {
        // Windows lets only the foreground's thread hand the foreground on; joined to its input for
        // the moment, this one may. The app shows windows in answer to the user's own key or click.
        const DWORD foreground_thread = before ? GetWindowThreadProcessId(before, nullptr) : 0;
        const DWORD own_thread = GetCurrentThreadId();
        const bool joined = foreground_thread && foreground_thread != own_thread &&
                            AttachThreadInput(own_thread, foreground_thread, TRUE);
        BringWindowToTop(window);
        SetForegroundWindow(window);
        if (joined) AttachThreadInput(own_thread, foreground_thread, FALSE);
    }
    SetFocus(window);
    if (is_overlay(window) && GetForegroundWindow() != window) return fail(kFocusRefusedText);
    return {};
}

void Win32WindowSystem::release_input() { ReleaseCapture(); }

void Win32WindowSystem::set_opacity(HWND window, double opacity) {
    State* s = state(window);
    if (!s) return;
    s->opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    apply_layering(window, *s);
}

void Win32WindowSystem::set_click_through(HWND window, bool click_through) {
    State* s = state(window);
    if (!s) return;
    s->click_through = click_through;
    apply_layering(window, *s);
}

void Win32WindowSystem::apply_layering(HWND window, const State& s) {
    // Hit tests pass through a top-level window only when it is both layered and transparent; a layered
    // window costs a redirection surface, so it is layered only while it fades or lets clicks through.
    const bool layered = s.opacity < 1.0 || s.click_through;
    LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    const bool was_layered = (ex & WS_EX_LAYERED) != 0;
    ex = layered ? ex | WS_EX_LAYERED : ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED);
    ex = s.click_through ? ex | WS_EX_TRANSPARENT : ex & ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT);
    SetWindowLongPtrW(window, GWL_EXSTYLE, ex);
    if (layered) {
        SetLayeredWindowAttributes(window, 0, static_cast<BYTE>(std::lround(s.opacity * 255.0)), LWA_ALPHA);
    } else if (was_layered) {
        // Without the style the window must paint itself again, children included.
        RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

bool Win32WindowSystem::excluded_from_capture(HWND window) const {
    const State* s = state(window);
    return s && s->excluded_from_capture;
}

}  // namespace veltrox
