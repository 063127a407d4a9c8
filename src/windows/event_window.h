#pragma once
#include <windows.h>

namespace veltrox {

// A window that only receives messages for `owner`, which its procedure finds with `event_window_owner`.
// `parent` HWND_MESSAGE makes it message-only; null makes it a hidden top-level window, which also
// hears the broadcasts that message-only windows miss. Null when it cannot be made.
inline HWND create_event_window(const wchar_t* class_name, WNDPROC procedure, HWND parent, void* owner) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    RegisterClassExW(&window_class);  // already registered by an earlier instance is fine
    HWND window = CreateWindowExW(parent ? 0 : WS_EX_TOOLWINDOW, class_name, L"", parent ? 0 : WS_POPUP, 0, 0, 0, 0,
                                  parent, nullptr, window_class.hInstance, nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return window;
}

// Null for the messages that come before `create_event_window` has named the owner.
template <typename Owner>
Owner* event_window_owner(HWND window) {
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace veltrox
