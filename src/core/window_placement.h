#pragma once
#include <string>

#include "base/rect.h"
#include "platform/window_host.h"

namespace veltrox {

// Position first, then size; the first error stops and is reported.
Status place_window(WindowHost& host, const std::string& label, const Rect& rect);

}  // namespace veltrox
