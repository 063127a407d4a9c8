#pragma once
#include <vector>

#include "base/bytes.h"
#include "base/rect.h"
#include "base/result.h"
#include "platform/screen_grab.h"

namespace veltrox {

inline constexpr const char* kMonitorNotFoundText = "모니터를 찾지 못했습니다";

// For each window-host monitor, the grab facility's monitor that shows it:
// the size must fit (as is or scaled), a fitting position scores higher, and
// among equals the later one wins. All or nothing.
Result<std::vector<GrabMonitor>> match_grab_monitors(const std::vector<Rect>& monitors,
                                                     const std::vector<GrabMonitor>& candidates);

// One raw capture per monitor, in the same order; all or nothing.
Result<std::vector<Bytes>> grab_monitors(ScreenGrab& grab, const std::vector<Rect>& monitors);

}  // namespace veltrox
