#pragma once
#include <functional>
#include <vector>

#include "base/raw_capture.h"
#include "platform/input.h"
#include "platform/screen_grab.h"
#include "platform/window_list.h"

namespace veltrox {

// Monitors as the grab facility reports them; each grab is filled with a
// colour derived from its rectangle so tests can tell the images apart.
class FakeScreenGrab final : public ScreenGrab {
public:
    std::vector<GrabMonitor> monitor_list;
    std::vector<Rect> grabbed;
    std::string fail_with;

    Result<std::vector<GrabMonitor>> monitors() override { return monitor_list; }
    std::function<void()> on_grab;
    Result<Bytes> grab(const Rect& r) override {
        // Runs before the failure check, so the hook can set `fail_with` for this very grab. A
        // failed grab is not added to `grabbed`.
        if (on_grab) on_grab();
        if (!fail_with.empty()) return fail(fail_with);
        grabbed.push_back(r);
        Bytes bytes = make_raw_capture(r.w, r.h);
        for (size_t i = kRawCaptureHeader; i < bytes.size(); i += 4) {
            // Each value keeps its low eight bits: x = 1920 is stored as 128, so rectangles whose
            // x, y and w differ by multiples of 256 look alike.
            bytes[i] = static_cast<uint8_t>(r.x);
            bytes[i + 1] = static_cast<uint8_t>(r.y);
            bytes[i + 2] = static_cast<uint8_t>(r.w);
            bytes[i + 3] = 255;
        }
        return bytes;
    }
};

class FakeWindowList final : public WindowList {
public:
    std::vector<Rect> windows;
    std::vector<Rect> visible_windows() override { return windows; }
};

class FakeInput final : public Input {
public:
    Result<Point> cursor = Point{0, 0};
    int notches = 0;
    Result<Point> cursor_position() override { return cursor; }
    Status set_cursor_position(Point at) override {
        cursor = at;
        return {};
    }
    Status wheel(int n) override {
        // Adds up signed steps: 3 and then -1 leaves 2.
        notches += n;
        return {};
    }
};

}  // namespace veltrox
