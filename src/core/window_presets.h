#pragma once
#include "base/rect.h"
#include "platform/window_host.h"

namespace veltrox {

inline constexpr const char* kMainTitle = "veltrox 설정";
inline constexpr Size kMainSize{560, 520};

// How each kind of window the core makes looks and behaves; created hidden, placed by its owner.
WindowAttributes main_window_attributes();
WindowAttributes overlay_window_attributes();
WindowAttributes pin_window_attributes();
WindowAttributes scroll_control_window_attributes(Size size);

}  // namespace veltrox
