#pragma once
#include <functional>
#include <memory>

#include "core/app.h"
#include "platform/linux/gtk_window_host.h"
#include "platform/platform.h"

namespace veltrox {

// Every Linux backend in one place, so a missing facility shows in review.
Platform make_linux_platform(std::unique_ptr<InstanceChannel> instance);

// The whole program: command line, single instance, start-up, event loop.
// `extend` lets a test build add commands before the loop starts.
int run_veltrox(int argc, char** argv, const std::function<void(App&, GtkWindowHost&)>& extend = {});

}  // namespace veltrox
