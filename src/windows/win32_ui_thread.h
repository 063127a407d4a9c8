#pragma once
#include <windows.h>

#include <functional>
#include <stdexcept>
#include <future>
#include <type_traits>

namespace veltrox {

// The thread that made it runs the one message loop: every window, hotkey and tray message of the app
// is handled there. Work asked from another thread is posted and awaited; asked on the UI thread
// itself it runs directly, so nothing deadlocks.
class Win32UiThread {
public:
    Win32UiThread();
    ~Win32UiThread();
    Win32UiThread(const Win32UiThread&) = delete;
    Win32UiThread& operator=(const Win32UiThread&) = delete;

    bool is_current() const { return GetCurrentThreadId() == thread_id_; }

    // Always queued, even from the UI thread, so a post never re-enters its caller. False once the
    // loop has ended: the job is then dropped.
    bool post(std::function<void()> job) const;

    template <typename Fn>
    auto call(Fn&& fn) const -> std::invoke_result_t<Fn> {
        using R = std::invoke_result_t<Fn>;
        if (is_current()) return fn();
        std::packaged_task<R()> task(std::forward<Fn>(fn));
        auto result = task.get_future();
        if (!post([&task] { task(); })) throw std::runtime_error("the UI thread has ended");
        return result.get();
    }

    // Runs the loop on the UI thread until `quit`; answers the code given to it.
    int run();
    // From any thread.
    void quit(int exit_code) const;

private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    DWORD thread_id_;
    HWND window_ = nullptr;  // message-only: receives the posted jobs
};

}  // namespace veltrox
