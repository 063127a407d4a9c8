#pragma once
#include <functional>

#include "core/app.h"
#include "linux/gtk_window_host.h"

namespace veltrox {

// The whole program: command line, single instance, start-up, event loop.
// `extend` lets a test build add commands before the loop starts; `adapt` lets it wrap a backend
// before the app is built on them.
int run_veltrox(int argc, char** argv, const std::function<void(App&, GtkWindowHost&)>& extend = {},
                const std::function<void(Platform&)>& adapt = {});

}  // namespace veltrox
