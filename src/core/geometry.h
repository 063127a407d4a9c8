#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "base/rect.h"
#include "base/result.h"

namespace veltrox {

inline constexpr const char* kNoMonitorText = "모니터가 없습니다";

// Overlap area of two rectangles; 0 when they do not overlap.
uint64_t intersection_area(const Rect& a, const Rect& b);

// The part of a global window rectangle on a monitor, monitor-local; none when they do not overlap.
std::optional<Rect> clip_to_monitor(const Rect& window, const Rect& monitor);

// Index of the monitor showing most of `rect`; on equal areas the later monitor wins.
std::optional<size_t> best_monitor(const std::vector<Rect>& monitors, const Rect& rect);

// The monitor containing the point, else the first; "모니터가 없습니다" when there is none.
Result<Rect> monitor_at_point(const std::vector<Rect>& monitors, Point at);

bool contains(const Rect& r, Point p);

}  // namespace veltrox
