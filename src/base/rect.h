#pragma once
#include <cstdint>

namespace veltrox {

// Physical pixels; global (virtual desktop) or monitor-local depending on the owner.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    uint32_t w = 0;
    uint32_t h = 0;
    bool operator==(const Size&) const = default;
};

}  // namespace veltrox
