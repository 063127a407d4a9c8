#include "windows/win32_ui_thread.h"

#include <memory>
#include <stdexcept>

namespace veltrox {

namespace {

constexpr UINT kRunJob = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;
constexpr const wchar_t* kClassName = L"veltrox.ui-thread";

}  // namespace

Win32UiThread::Win32UiThread() : thread_id_(GetCurrentThreadId()) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Win32UiThread::window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    RegisterClassExW(&window_class);  // already registered by an earlier instance is fine
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
    if (!window_) throw std::runtime_error("cannot create the UI thread's message window");
}

Win32UiThread::~Win32UiThread() {
    if (window_ && is_current()) DestroyWindow(window_);
}

bool Win32UiThread::post(std::function<void()> job) const {
    auto* boxed = new std::function<void()>(std::move(job));
    if (PostMessageW(window_, kRunJob, 0, reinterpret_cast<LPARAM>(boxed))) return true;
    delete boxed;
    return false;
}

void Win32UiThread::quit(int exit_code) const { PostMessageW(window_, kQuit, static_cast<WPARAM>(exit_code), 0); }

int Win32UiThread::run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Jobs still queued at the end are dropped: the process is about to leave.
    MSG left;
    while (PeekMessageW(&left, window_, kRunJob, kRunJob, PM_REMOVE)) delete reinterpret_cast<std::function<void()>*>(left.lParam);
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK Win32UiThread::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunJob) {
        std::unique_ptr<std::function<void()>> job(reinterpret_cast<std::function<void()>*>(lparam));
        (*job)();
        return 0;
    }
    if (message == kQuit) {
        PostQuitMessage(static_cast<int>(wparam));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veltrox
