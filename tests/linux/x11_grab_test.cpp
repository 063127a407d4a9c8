// The X11 grab against a real X server, with real client windows drawn there and
// read back through a separate connection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/raw_capture.h"
#include "linux/x11_grab.h"
#include "x11_test_client.h"

namespace veltrox {

// Internal linkage, yet found by argument-dependent lookup for failure messages.
static std::ostream& operator<<(std::ostream& out, const GrabMonitor& m) {
    // The left monitor of the three-monitor test prints as (-1280,0 1280x1024 @1).
    return out << "(" << m.x << "," << m.y << " " << m.width << "x" << m.height << " @" << m.scale << ")";
}

namespace {

using namespace x11_test;

// An unset variable yields a null pointer, which is tested before the string is built from it. The
// plain-screen test and the three-monitor test use the answer in opposite senses, so one of the
// two is skipped in each run.
bool three_monitors() {
    const char* env = std::getenv("VELTROX_MONITORS");
    return env && std::string(env) == "3";
}

// Right and bottom edges are exclusive: the rectangle 100,100 200x150 holds x = 299 but not 300,
// which belongs to its neighbour. The sums are done in 64 bits so that an edge beyond the int32_t
// range does not wrap.
bool contains(Rect r, int32_t x, int32_t y) {
    return x >= r.x && y >= r.y && x < r.x + static_cast<int64_t>(r.w) && y < r.y + static_cast<int64_t>(r.h);
}

// Every pixel of a raw capture, or an explanation of why the layout is wrong.
::testing::AssertionResult pixels_of(const Bytes& raw, Size expected, std::vector<Rgb>& out) {
    auto size = raw_capture_size(raw);
    if (!size) return ::testing::AssertionFailure() << size.error();
    if (size->width != expected.w || size->height != expected.h)
        return ::testing::AssertionFailure() << "header says " << size->width << "x" << size->height;
    // Cleared so that a caller may pass the same vector again, as the three-monitor test does. A
    // failure on alpha leaves it partly filled, so the contents count only after success.
    out.clear();
    // Pixels follow the header as four bytes each, in the order red, green, blue, alpha. Reading
    // raw[i + 3] relies on the data being whole pixels.
    for (size_t i = kRawCaptureHeader; i < raw.size(); i += 4) {
        if (raw[i + 3] != 255) return ::testing::AssertionFailure() << "alpha " << int(raw[i + 3]) << " at byte " << i;
        out.push_back({raw[i], raw[i + 1], raw[i + 2]});
    }
    return ::testing::AssertionSuccess();
}

TEST(X11Grab, MonitorsOfAPlainScreenAreTheRootWindow) {
    if (three_monitors()) GTEST_SKIP() << "the screen has several monitors";
    Client client;
    ASSERT_TRUE(client.d());
    X11ScreenGrab grab;
    auto monitors = grab.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    Size root = client.root_size();
    EXPECT_EQ(*monitors, (std::vector<GrabMonitor>{{0, 0, root.w, root.h, 1.0f}}));
}

TEST(X11Grab, PixelsAreExactlyWhatTheWindowsShow) {
    Client client;
    ASSERT_TRUE(client.d());
    // The grabber takes global coordinates while the client draws and reads in root ones, so
    // rectangles are shifted by this origin only on their way to the client.
    const Point origin = client.origin();
    // Channels all differ, so any swap or shift shows.
    struct Painted {
        Rect global;
        Rgb colour;
    };
    // The three rectangles touch but do not overlap, so each point has at most one colour.
    // Together they fill 100,100 300x190 exactly, which is the "all three windows" case.
    const std::vector<Painted> painted = {
        {{100, 100, 200, 150}, {0x12, 0xA4, 0xF0}},
        {{300, 100, 100, 150}, {0xC8, 0x3C, 0x1E}},
        {{100, 250, 300, 40}, {0x01, 0xFE, 0x7F}},
    };
    for (const auto& p : painted) client.solid(shifted(p.global, origin), p.colour);
    auto expected_at = [&](int32_t x, int32_t y) -> std::optional<Rgb> {
        for (const auto& p : painted)
            if (contains(p.global, x, y)) return p.colour;
        // No value means the point lies on background the test did not paint, where the comparison
        // falls back on the client's own reading.
        return std::nullopt;
    };
    // Drawing reaches the screen in its own time, so the top-left pixel of each window is polled
    // before anything is grabbed. An empty reading counts as not there yet.
    ASSERT_TRUE(wait_until([&] {
        for (const auto& p : painted) {
            auto seen = client.reference(shifted({p.global.x, p.global.y, 1, 1}, origin));
            if (seen.empty() || seen[0] != p.colour) return false;
        }
        return true;
    })) << "the test windows never showed";

    struct Case {
        const char* what;
        Rect global;
    };
    // Sizes change from case to case and come back, so a reused buffer must follow them.
    const Case cases[] = {
        {"inside one window", {120, 110, 50, 30}},
        {"same width, other height", {120, 110, 50, 60}},
        {"across a vertical edge", {250, 120, 100, 50}},
        {"across a horizontal edge and a corner", {280, 230, 60, 40}},
        {"one pixel, the last of a window", {399, 249, 1, 1}},
        {"all three windows", {100, 100, 300, 190}},
        {"inside one window again", {120, 110, 50, 30}},
        {"odd width", {101, 101, 333 - 101, 3}},
        {"tall enough to be converted in two halves", {90, 0, 320, 701}},
    };
    X11ScreenGrab grab;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = grab.grab(c.global);
        ASSERT_TRUE(raw) << raw.error();
        std::vector<Rgb> pixels;
        ASSERT_TRUE(pixels_of(*raw, {c.global.w, c.global.h}, pixels));
        // Needed for cases that reach past the windows, such as the one starting at x = 90, whose
        // first ten columns are background.
        auto reference = client.reference(shifted(c.global, origin));
        int wrong = 0;
        for (uint32_t y = 0; y < c.global.h; ++y)
            for (uint32_t x = 0; x < c.global.w; ++x) {
                const Rgb got = pixels[y * c.global.w + x];
                auto want = expected_at(c.global.x + x, c.global.y + y);
                const Rgb expected = want ? *want : reference[y * c.global.w + x];
                // The counter moves on each mismatch, but only the first three are printed, so a
                // badly wrong image does not flood the log. The check after the loops still gives
                // the total.
                if (got != expected && wrong++ < 3)
                    ADD_FAILURE() << "at " << c.global.x + x << "," << c.global.y + y << ": " << got << " instead of "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(X11Grab, RectanglesOffTheScreenFailClearly) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    const Size root = client.root_size();
    // The root window in global coordinates.
    const int32_t left = -origin.x, top = -origin.y;
    // Both are exclusive, so the last valid column is right - 1. With right = 1920, the case
    // starting at right - 10 and 11 wide would cover columns 1910 to 1920, one too many.
    const int32_t right = left + static_cast<int32_t>(root.w), bottom = top + static_cast<int32_t>(root.h);
    struct Case {
        const char* what;
        Rect global;
    };
    const Case cases[] = {
        {"zero width", {0, 0, 0, 10}},
        {"zero height", {0, 0, 10, 0}},
        {"one column past the right", {right - 10, 0, 11, 10}},
        {"one row past the bottom", {0, bottom - 10, 10, 11}},
        {"one column left of the root", {left - 1, 0, 10, 10}},
        {"one row above the root", {0, top - 1, 10, 10}},
        {"wholly outside", {right + 100, bottom + 100, 10, 10}},
        {"width that would wrap around", {0, 0, UINT32_MAX, 1}},
        {"position that would wrap around", {INT32_MAX, INT32_MAX, 10, 10}},
        {"far negative", {INT32_MIN, INT32_MIN, 10, 10}},
    };
    X11ScreenGrab grab;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = grab.grab(c.global);
        // This must stop the test on an unexpected success, because the next line asks for an
        // error that would not exist.
        ASSERT_FALSE(raw) << "grabbed " << c.global;
        EXPECT_FALSE(raw.error().empty());
    }
    // The edges themselves are fine, and a failure leaves the facility usable.
    auto corner = grab.grab({right - 1, bottom - 1, 1, 1});
    EXPECT_TRUE(corner) << (corner ? "" : corner.error());
    auto whole = grab.grab({left, top, root.w, root.h});
    ASSERT_TRUE(whole) << whole.error();
    // Widening the first factor makes the whole product size_t, so a large root cannot overflow 32
    // bits.
    EXPECT_EQ(whole->size(), kRawCaptureHeader + size_t{root.w} * root.h * 4);
}

TEST(X11Grab, GrabsFromManyThreadsAtOnce) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    const Rgb colour{0x5A, 0x0F, 0xE1};
    client.solid(shifted({500, 300, 200, 200}, origin), colour);
    ASSERT_TRUE(wait_until([&] {
        auto seen = client.reference(shifted({500, 300, 1, 1}, origin));
        return !seen.empty() && seen[0] == colour;
    }));
    // One grabber is shared by all the threads, which is the point of the test.
    X11ScreenGrab grab;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The sides run over 10 to 12, 17 to 19, 24 to 26 and 31 to 33, so no two threads ever
            // ask for the same size. The largest still fits well inside the 200x200 window, so
            // every pixel must have its colour.
            for (uint32_t i = 0; i < 25; ++i) {
                // Each thread its own size, so a shared buffer would be resized under another's feet.
                const uint32_t side = 10 + t * 7 + i % 3;
                auto raw = grab.grab({500, 300, side, side});
                std::vector<Rgb> pixels;
                // The order matters: the result is dereferenced only once it is known to hold a
                // capture. Workers just count failures, and the main thread asserts after joining
                // them.
                if (!raw || !pixels_of(*raw, {side, side}, pixels) ||
                    std::ranges::any_of(pixels, [&](Rgb p) { return p != colour; }))
                    ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Needs scripts/with-monitors.sh: primary 1920x1080 at root +1280+0, 1280x1024 left of it, 1280x720 right.
TEST(X11Monitors, ThreeMonitorsInGlobalCoordinates) {
    if (!three_monitors()) GTEST_SKIP() << "set VELTROX_MONITORS=3 under scripts/with-monitors.sh";
    X11ScreenGrab grab;
    auto monitors = grab.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    // RandR lists the primary first.
    EXPECT_EQ(*monitors, (std::vector<GrabMonitor>{
                             {0, 0, 1920, 1080, 1.0f}, {-1280, 0, 1280, 1024, 1.0f}, {1920, 0, 1280, 720, 1.0f}}));

    Client client;
    ASSERT_TRUE(client.d());
    const Rgb colour{0x21, 0x87, 0xD4};
    // In root coordinates this is the whole left monitor, which the grab below names as global x =
    // -1280.
    client.solid({0, 0, 1280, 1024}, colour);
    ASSERT_TRUE(wait_until([&] {
        // The window's last pixel, at its bottom right corner.
        auto seen = client.reference({1279, 1023, 1, 1});
        return !seen.empty() && seen[0] == colour;
    }));
    auto left = grab.grab({-1280, 0, 1280, 1024});
    ASSERT_TRUE(left) << left.error();
    std::vector<Rgb> pixels;
    ASSERT_TRUE(pixels_of(*left, {1280, 1024}, pixels));
    EXPECT_EQ(std::ranges::count(pixels, colour), 1280 * 1024);

    // Straddling the left and primary monitors, against the root's own pixels.
    auto across = grab.grab({-20, 1000, 40, 30});
    ASSERT_TRUE(across) << across.error();
    ASSERT_TRUE(pixels_of(*across, {40, 30}, pixels));
    // Global x = -20 is root x = 1260. The area runs past the window on the right and below row
    // 1023, so a single colour would not do as the expected value.
    EXPECT_EQ(pixels, client.reference({1260, 1000, 40, 30}));
    // Pins the comparison to something known: the first pixel lies inside the painted window, so
    // two equally wrong readings would not pass.
    EXPECT_EQ(pixels[0], colour);

    // The root ends at the right edge of the third monitor.
    EXPECT_TRUE(grab.grab({3199, 0, 1, 1}));
    // The third monitor starts at 1920 and is 1280 wide, so 3199 is its last column and 3200 is
    // already outside.
    EXPECT_FALSE(grab.grab({3200, 0, 1, 1}));
}

}  // namespace
}  // namespace veltrox
