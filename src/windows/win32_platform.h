#pragma once
#include <memory>

#include "platform/platform.h"
#include "windows/win32_ui_thread.h"

namespace veltrox {

// Every Win32 backend in one place, so a missing facility shows in review. `ui` is the thread
// whose loop the window host runs; it outlives the set.
Platform make_windows_platform(Win32UiThread& ui, std::unique_ptr<InstanceChannel> instance);

}  // namespace veltrox
