// The X11 pointer and wheel against a real X server, checked through a separate connection.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linux/x11_input.h"
#include "x11_test_client.h"

namespace veltrox {
namespace {

using namespace x11_test;

TEST(X11Input, PointerMovesAndReadsInGlobalPixels) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    // The server keeps the pointer on the monitors: their corners, in global pixels
    // (negative left of the primary monitor).
    std::vector<Point> points = {{17, 33}, {101, 57}};
    for (Rect m : client.monitor_areas()) {
        points.push_back({m.x - origin.x, m.y - origin.y});
        points.push_back(
            {m.x + static_cast<int32_t>(m.w) - 1 - origin.x, m.y + static_cast<int32_t>(m.h) - 1 - origin.y});
    }
    auto on_root = [&] {
        Window root, child;
        int x = -1, y = -1, wx, wy;
        unsigned int mask;
        XQueryPointer(client.d(), client.root(), &root, &child, &x, &y, &wx, &wy, &mask);
        return Point{x, y};
    };
    X11Input input;
    // Moved here, seen by another client at the exact root pixel, whatever the toolkit's scale.
    for (Point p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        auto moved = input.set_cursor_position(p);
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_EQ(on_root(), (Point{p.x + origin.x, p.y + origin.y}));
    }
    // Moved by another client, read here.
    for (Point p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        XWarpPointer(client.d(), 0, client.root(), 0, 0, 0, 0, p.x + origin.x, p.y + origin.y);
        XSync(client.d(), False);
        auto seen = input.cursor_position();
        ASSERT_TRUE(seen) << seen.error();
        EXPECT_EQ(seen->x, p.x);
        EXPECT_EQ(seen->y, p.y);
    }
}

TEST(X11Input, WheelClicksOneButtonPerNotch) {
    Client client;
    ASSERT_TRUE(client.d());
    const Point origin = client.origin();
    const Rect target = shifted({600, 500, 120, 120}, origin);
    Window w = client.solid(target, {30, 30, 30}, ButtonPressMask | ButtonReleaseMask);
    XWarpPointer(client.d(), 0, client.root(), 0, 0, 0, 0, target.x + 60, target.y + 60);
    XSync(client.d(), False);

    // Presses the wheel sent, up to a press of button 2 the test sends itself afterwards.
    auto presses_until_marker = [&]() -> std::optional<std::vector<unsigned>> {
        XTestFakeButtonEvent(client.d(), 2, True, CurrentTime);
        XTestFakeButtonEvent(client.d(), 2, False, CurrentTime);
        XSync(client.d(), False);
        std::vector<unsigned> seen;
        bool marker = false;
        wait_until([&] {
            while (!marker && XPending(client.d())) {
                XEvent e;
                XNextEvent(client.d(), &e);
                if (e.type != ButtonPress || e.xbutton.window != w) continue;
                if (e.xbutton.button == 2)
                    marker = true;
                else
                    seen.push_back(e.xbutton.button);
            }
            return marker;
        });
        if (!marker) return std::nullopt;
        return seen;
    };
    ASSERT_TRUE(presses_until_marker()) << "the test window receives no clicks";

    struct Case {
        int notches;
        std::vector<unsigned> buttons;
    };
    const Case cases[] = {
        {1, {4}}, {3, {4, 4, 4}}, {-1, {5}}, {-2, {5, 5}}, {0, {}},
    };
    X11Input input;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notches);
        auto sent = input.wheel(c.notches);
        ASSERT_TRUE(sent) << sent.error();
        auto buttons = presses_until_marker();
        ASSERT_TRUE(buttons);
        EXPECT_EQ(*buttons, c.buttons);
    }
    for (int absurd : {1'000'000, -1'000'000, INT32_MIN}) {
        auto refused = input.wheel(absurd);
        ASSERT_FALSE(refused) << absurd;
        EXPECT_FALSE(refused.error().empty());
    }
}

}  // namespace
}  // namespace veltrox
