/*
 * Checks the GDI screen grab against the real desktop. The union of the reported monitors is
 * compared with the system's virtual-screen metrics, a window painted with a known pattern is read
 * back on each monitor, and empty rectangles must fail. The painting test keeps its TestWindow
 * alive while grab_until_painted pumps messages and grabs again, until the pattern shows or ten
 * seconds have passed.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/raw_capture.h"
#include "test_window.h"
#include "windows/gdi_grab.h"

namespace veltrox {
namespace {

// RGBA rows of a raw capture against the BGRX pattern the window painted; the first mismatch.
std::string first_difference(const Bytes& capture, const std::vector<uint32_t>& pattern, int width) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The capture holds a header and then four bytes per pixel in the order R, G, B, A. A
        // wanted 0x00102030 must read back as 0x10, 0x20, 0x30, 255.
        const uint8_t* p = capture.data() + kRawCaptureHeader + i * 4;
        const uint32_t want = pattern[i];
        if (p[0] != ((want >> 16) & 0xFF) || p[1] != ((want >> 8) & 0xFF) || p[2] != (want & 0xFF) || p[3] != 255)
            return "pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ")";
    }
    return "";
}

// Waits until the grab shows what the window painted: the X server draws it a moment later.
std::string grab_until_painted(GdiScreenGrab& grab, const RECT& where, const std::vector<uint32_t>& pattern) {
    // RECT has exclusive right and bottom edges, so plain differences give the width and height.
    const Rect global{where.left, where.top, static_cast<uint32_t>(where.right - where.left),
                      static_cast<uint32_t>(where.bottom - where.top)};
    std::string difference = "never grabbed";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        // The window belongs to this thread, so its paint messages are handled only if the loop
        // pumps them.
        pump_messages();
        Result<Bytes> capture = grab.grab(global);
        if (!capture) return capture.error();
        auto size = raw_capture_size(*capture);
        // The size is checked before the pixels, because first_difference reads as many pixels as
        // the pattern has without looking at the capture's length.
        if (!size || size->width != global.w || size->height != global.h) return "wrong size";
        difference = first_difference(*capture, pattern, static_cast<int>(global.w));
        if (difference.empty()) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return difference;
}

TEST(GdiScreenGrab, MonitorsCoverTheVirtualScreen) {
    GdiScreenGrab grab;
    auto monitors = grab.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    ASSERT_EQ(static_cast<int>(monitors->size()), GetSystemMetrics(SM_CMONITORS));
    // Starting from the opposite extremes lets the first monitor set all four edges.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const GrabMonitor& m : *monitors) {
        EXPECT_EQ(m.scale, 1.0f);
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + static_cast<int32_t>(m.width));
        bottom = std::max(bottom, m.y + static_cast<int32_t>(m.height));
    }
    EXPECT_EQ(left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(top, GetSystemMetrics(SM_YVIRTUALSCREEN));
    EXPECT_EQ(right - left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(bottom - top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    // The three monitors of the Xorg dummy layout, the first left of the primary.
    if (const char* count = std::getenv("VELTROX_MONITORS"); count && std::string(count) == "3") {
        std::vector<GrabMonitor> sorted = *monitors;
        // The comparison below depends on order, so the monitors are sorted by their left edge
        // first.
        std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.x < b.x; });
        EXPECT_EQ(sorted, (std::vector<GrabMonitor>{{-1280, 0, 1280, 1024, 1.0f},
                                                    {0, 0, 1920, 1080, 1.0f},
                                                    {1920, 0, 1280, 720, 1.0f}}));
    }
}

// A window the test paints is read back pixel for pixel on every monitor, at negative coordinates too.
TEST(GdiScreenGrab, APaintedWindowComesBackPixelForPixelOnEveryMonitor) {
    GdiScreenGrab grab;
    auto monitors = grab.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    uint32_t seed = 1;
    for (const GrabMonitor& m : *monitors) {
        // For a monitor at x = -1280 the window spans -1243 to -1086, so the grab has to cope with
        // negative coordinates.
        const RECT where{m.x + 37, m.y + 23, m.x + 37 + 157, m.y + 23 + 91};
        // A new seed per monitor keeps pixels from another monitor's window from passing as this
        // one's.
        const auto pattern = test_pattern(157, 91, seed++);
        TestWindow window(where, pattern);
        EXPECT_EQ(grab_until_painted(grab, where, pattern), "") << "monitor at " << m.x << "," << m.y;
    }
}

TEST(GdiScreenGrab, AnEmptyRectangleIsRefused) {
    GdiScreenGrab grab;
    EXPECT_FALSE(grab.grab({0, 0, 0, 10}));
    EXPECT_FALSE(grab.grab({0, 0, 10, 0}));
}

}  // namespace
}  // namespace veltrox
