#pragma once
#include <windows.h>

#include <future>
#include <thread>

#include "windows/win32_ui_thread.h"

namespace veltrox {

// The app's UI thread on a thread of its own, so the test thread can call into it and drive input
// while its loop (or a menu's or a dialog's) runs. Facilities using it must be gone before it is.
class RunningUiThread {
public:
    RunningUiThread() {
        std::promise<void> ready;
        thread_ = std::thread([&] {
            Win32UiThread ui;
            ui_ = &ui;
            thread_id_ = GetCurrentThreadId();
            ready.set_value();
            ui.run();
        });
        ready.get_future().wait();
    }
    ~RunningUiThread() {
        ui_->quit(0);
        thread_.join();
    }
    RunningUiThread(const RunningUiThread&) = delete;
    RunningUiThread& operator=(const RunningUiThread&) = delete;

    Win32UiThread& ui() { return *ui_; }
    DWORD thread_id() const { return thread_id_; }

private:
    std::thread thread_;
    Win32UiThread* ui_ = nullptr;
    DWORD thread_id_ = 0;
};

}  // namespace veltrox
