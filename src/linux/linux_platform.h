#pragma once
#include <memory>

#include "linux/gtk_window_host.h"
#include "platform/platform.h"

namespace veltrox {

// Every Linux backend in one place, so a missing facility shows in review.
Platform make_linux_platform(std::unique_ptr<InstanceChannel> instance);

// Opens the display and sets the application icon for every window the toolkit makes.
Status start_toolkit(int& argc, char**& argv);

}  // namespace veltrox
