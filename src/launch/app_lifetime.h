#pragma once
#include "core/app.h"

namespace veltrox {

// The app's life once its backends stand: command-line requests served, the event loop run, then a
// fresh process when a restart was asked. Ends the process with the loop's code.
[[noreturn]] void serve_and_run(App& app, Platform& platform, int (*start_fresh_instance)());

}  // namespace veltrox
