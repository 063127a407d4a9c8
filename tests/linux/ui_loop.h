// The UI loop for tests whose code under test answers on the GTK main thread.
#pragma once
#include <functional>
#include <thread>

#include "linux/gtk_window_host.h"

namespace veltrox {

extern GtkWindowHost* host;  // the linux_tests host, made on the main thread

// Runs the test body on its own thread while this thread runs the UI loop.
inline void with_ui_loop(const std::function<void()>& body) {
    std::thread worker([&] {
        body();
        host->quit(0);
    });
    host->run();
    worker.join();
}

}  // namespace veltrox
