// The real window host on a real sway: overlays on the overlay layer of each output with the keyboard,
// parked overlays that show nothing and no stale frame, pins on the top layer where they were placed,
// above windows raised later, fading, click-through and dragging by real input.
#include <gtest/gtest.h>

#include <gdk/gdkwayland.h>

#include <cstdio>
#include <memory>

#include "core/window_placement.h"
#include "linux/gtk_window_host.h"
#include "linux/wayland_virtual_pointer.h"
#include "linux/wayland_window_system.h"
#include "support/page_evaluation.h"
#include "sway_session.h"

namespace veltrox {

// Set by main() before the tests run and shared with the clipboard tests. Neither raw pointer owns
// anything: both point at locals of main() that outlive the run.
GtkWindowHost* host = nullptr;
// One track for both sides: the window system and the virtual pointer are given the same object,
// and the drag test reads the last position from it.
std::shared_ptr<PointerTrack> seen_pointer;
Input* pointer = nullptr;

// Runs the test body on its own thread while this thread runs the UI loop.
void with_ui_loop(const std::function<void()>& body) {
    // The body needs a thread of its own because evaluate_in_page() waits for the UI loop. A
    // failed ASSERT only returns from the body, so quit() is still reached and run() ends.
    std::thread worker([&] {
        body();
        host->quit(0);
    });
    host->run();
    worker.join();
}

namespace {

using namespace sway_test;

// The outputs scripts/with-sway.sh lays out: two of 1280 × 720 side by side.
constexpr Rect kLeft{0, 0, 1280, 720};
constexpr Rect kRight{1280, 0, 1280, 720};

// One counter for all kinds, so a label is never used twice in a run: overlay-1, overlay-2, pin-3.
std::string next_label(const char* kind) {
    static int n = 0;
    return std::string(kind) + "-" + std::to_string(++n);
}

// The answer is JSON text, hence the quotes in the comparison. The protocol is part of it so that
// a blank page, complete before the app's own has loaded, does not count. A failed ASSERT here
// leaves only this helper; the caller goes on.
void wait_for_page(const std::string& label) {
    ASSERT_TRUE(wait_until([&] {
        auto state = evaluate_in_page(*host, label, "return location.protocol + document.readyState;");
        return state && *state == R"("veltrox:complete")";
    })) << label;
}

// Paints the page one colour and answers once that frame has been drawn.
bool paint(const std::string& label, Rgb c) {
    const std::string css = "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
    // The first animation callback runs before the new style is painted and the second one at the
    // next frame, so by then the colour has been through a frame.
    return evaluate_in_page(*host, label, R"js(
        document.body.replaceChildren();
        Object.assign(document.body.style, {margin: "0", height: "100vh", background: ")js" + css + R"js("});
        await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
        return true;)js").has_value();
}

// A failed reading is an empty optional, which equals no colour, so it is tried again until the
// time limit.
bool pixel_becomes(Point at, Rgb colour) {
    return wait_until([&] { return screen_pixel(at.x, at.y) == colour; });
}

WindowAttributes overlay_attributes() {
    WindowAttributes a;
    a.size = {kLeft.w, kLeft.h};
    a.resizable = false;
    a.covers_monitor = true;
    return a;
}

WindowAttributes pin_attributes() {
    WindowAttributes a;
    a.size = {200, 100};
    a.transparent = true;
    a.drags_window = true;
    return a;
}

// Leaves the overlay loaded but not shown; tests call show() themselves. EXPECT is used because
// ASSERT does not compile in a function that returns a value.
std::string make_overlay(const Rect& monitor) {
    std::string label = next_label("overlay");
    EXPECT_TRUE(host->create_window(label, "view=overlay", overlay_attributes()));
    EXPECT_TRUE(place_window(*host, label, monitor));
    wait_for_page(label);
    return label;
}

// Unlike make_overlay() this one shows the window before it waits for the page, and returns once
// the colour is painted. Whether it has reached the screen is for the caller to check with
// pixel_becomes().
std::string show_pin(const Rect& at, Rgb colour) {
    std::string label = next_label("pin");
    EXPECT_TRUE(host->create_window(label, "view=pin&label=" + label, pin_attributes()));
    EXPECT_TRUE(place_window(*host, label, at));
    EXPECT_TRUE(host->show(label));
    wait_for_page(label);
    EXPECT_TRUE(paint(label, colour));
    return label;
}

// Counts the keys the page receives.
bool listen_for_keys(const std::string& label) {
    return evaluate_in_page(*host, label, R"js(
        window.__keys = [];
        addEventListener("keydown", e => window.__keys.push(e.key), true);
        return true;)js").has_value();
}

// Joins the keys with commas, such as "Shift,a". A page that cannot be asked gives "?", which is
// distinct from the empty string of a page that got no keys.
std::string keys_seen(const std::string& label) {
    auto keys = evaluate_in_page(*host, label, "return (window.__keys || []).join(',');");
    return keys ? Json::parse(*keys).get<std::string>() : "?";
}

Point centre(Rect r) { return {r.x + static_cast<int32_t>(r.w / 2), r.y + static_cast<int32_t>(r.h / 2)}; }

TEST(WaylandOverlay, CoversEachOutputAboveWindowsAndTheFocusedOneGetsTheKeys) {
    with_ui_loop([] {
        ColourWindow below("below-overlay", {0, 160, 0}, {100, 100, 300, 200});
        ASSERT_TRUE(below.shown());
        // The middle of the window below, so this point tells whether the window or the left
        // overlay is seen.
        const Point on_window{250, 200};
        ASSERT_TRUE(pixel_becomes(on_window, {0, 160, 0}));
        const std::string left = make_overlay(kLeft), right = make_overlay(kRight);
        ASSERT_TRUE(paint(left, {200, 0, 0}));
        ASSERT_TRUE(paint(right, {0, 0, 200}));
        // Parked, they draw but nothing of theirs is seen.
        EXPECT_EQ(screen_pixel(on_window.x, on_window.y), (Rgb{0, 160, 0}));
        // Black is the bare background of the outputs, here and in the tests that follow.
        EXPECT_EQ(screen_pixel(centre(kRight).x, centre(kRight).y), (Rgb{0, 0, 0}));

        ASSERT_TRUE(host->show(left));
        ASSERT_TRUE(host->show(right));
        EXPECT_TRUE(pixel_becomes(on_window, {200, 0, 0}));
        // Points near a corner of each output show that the overlay reaches its edges: (2,2) on
        // the left one, (1285,717) on the right one.
        EXPECT_TRUE(pixel_becomes({kLeft.x + 2, kLeft.y + 2}, {200, 0, 0}));
        EXPECT_TRUE(pixel_becomes({kRight.x + 5, static_cast<int>(kRight.h) - 3}, {0, 0, 200}));
        ASSERT_TRUE(host->focus(right));
        ASSERT_TRUE(listen_for_keys(left));
        ASSERT_TRUE(listen_for_keys(right));
        ASSERT_TRUE(type_key("Escape"));
        EXPECT_TRUE(wait_until([&] { return keys_seen(right) == "Escape"; })) << keys_seen(right);
        // The keyboard follows the focus to the other output's overlay, once the compositor has moved it.
        ASSERT_TRUE(host->focus(left));
        // Shift is pressed again until one arrives, so the left page may hold several. That is why
        // the checks look only at the start and the end, as in "Shift,Shift,a".
        ASSERT_TRUE(wait_until([&] { return type_key("Shift_L") && keys_seen(left).starts_with("Shift"); }));
        ASSERT_TRUE(type_key("a"));
        EXPECT_TRUE(wait_until([&] { return keys_seen(left).ends_with(",a"); })) << keys_seen(left);
        // An exact match: none of the keys typed since the focus moved may have landed on the
        // right page.
        EXPECT_EQ(keys_seen(right), "Escape");

        ASSERT_TRUE(host->hide(left));
        ASSERT_TRUE(host->hide(right));
        EXPECT_TRUE(pixel_becomes(on_window, {0, 160, 0}));
        EXPECT_TRUE(pixel_becomes(centre(kRight), {0, 0, 0}));
        // Parked overlays hold no keys.
        const std::string left_keys = keys_seen(left);
        ASSERT_TRUE(type_key("b"));
        ASSERT_TRUE(type_key("c"));
        // Compared with a copy taken before b and c were typed, since the number of Shift presses
        // varies from run to run.
        EXPECT_EQ(keys_seen(left), left_keys);
        EXPECT_EQ(keys_seen(right), "Escape");
        host->destroy(left);
        host->destroy(right);
    });
}

TEST(WaylandOverlay, ShownAgainItShowsOnlyWhatItDrewWhileParked) {
    with_ui_loop([] {
        const std::string overlay = make_overlay(kLeft);
        const Point at = centre(kLeft);
        ASSERT_TRUE(paint(overlay, {250, 0, 0}));
        ASSERT_TRUE(host->show(overlay));
        ASSERT_TRUE(pixel_becomes(at, {250, 0, 0}));
        ASSERT_TRUE(host->hide(overlay));
        ASSERT_TRUE(pixel_becomes(at, {0, 0, 0}));
        ASSERT_TRUE(paint(overlay, {0, 0, 250}));
        ASSERT_TRUE(host->show(overlay));
        // Every sample from the show on is the background or the new frame, never the old one.
        std::vector<Rgb> seen;
        // The result is not needed: if blue never comes, the last sample is something else and the
        // check on it fails. Samples that could not be read are left out, so the list may be empty
        // and is tested before back().
        wait_until([&] {
            auto p = screen_pixel(at.x, at.y);
            if (p) seen.push_back(*p);
            return p == Rgb{0, 0, 250};
        });
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), (Rgb{0, 0, 250}));
        for (const Rgb& p : seen) EXPECT_NE(p, (Rgb{250, 0, 0}));
        host->destroy(overlay);
    });
}

TEST(WaylandPin, OnTheTopLayerExactlyWhereAskedAboveAWindowRaisedLater) {
    with_ui_loop([] {
        struct Case {
            Rect at;  // global physical = layout here, at scale 1
        };
        // One place on each output; the second lies at x 1780, which is 500 into the right one.
        for (const Case& c : {Case{{40, 60, 320, 200}}, Case{{1280 + 500, 300, 160, 90}}}) {
            const std::string pin = show_pin(c.at, {250, 250, 0});
            EXPECT_TRUE(pixel_becomes({c.at.x, c.at.y}, {250, 250, 0})) << c.at.x;
            // The last pixel inside and the first one outside are both tested, which pins down the
            // size. For the first case they are (359,259) and (360,260).
            EXPECT_TRUE(pixel_becomes({c.at.x + int(c.at.w) - 1, c.at.y + int(c.at.h) - 1}, {250, 250, 0}));
            EXPECT_TRUE(pixel_becomes({c.at.x - 1, c.at.y - 1}, {0, 0, 0}));
            EXPECT_TRUE(pixel_becomes({c.at.x + int(c.at.w), c.at.y + int(c.at.h)}, {0, 0, 0}));
            auto rect = host->get_position(pin);
            ASSERT_TRUE(rect);
            EXPECT_EQ(*rect, (Point{c.at.x, c.at.y}));

            // Starts 20 pixels up and left of the pin and is larger than it, so it would hide the
            // pin completely if it came out on top. The point 10 pixels outside the pin shows when
            // the window has been drawn; only then is the pin's pixel worth a single reading.
            ColourWindow later("raised-later", {0, 0, 220}, {c.at.x - 20, c.at.y - 20, 400, 300});
            ASSERT_TRUE(later.shown());
            EXPECT_TRUE(pixel_becomes({c.at.x - 10, c.at.y - 10}, {0, 0, 220}));
            EXPECT_EQ(screen_pixel(c.at.x + 5, c.at.y + 5), (Rgb{250, 250, 0}));
            host->destroy(pin);
        }
    });
}

TEST(WaylandPin, FadesOverWhatIsBelow) {
    with_ui_loop([] {
        const Rect at{300, 200, 200, 100};
        ColourWindow below("below-pin", {0, 0, 255}, {250, 150, 300, 200});
        ASSERT_TRUE(below.shown());
        const std::string pin = show_pin(at, {255, 0, 0});
        ASSERT_TRUE(pixel_becomes(centre(at), {255, 0, 0}));
        ASSERT_TRUE(evaluate_in_page(*host, pin, "await window.__veltrox.setWindowOpacity(0.5); return true;"));
        Rgb seen;
        EXPECT_TRUE(wait_until([&] {
            seen = screen_pixel(centre(at).x, centre(at).y).value_or(Rgb{});
            // Half of red 255 over blue 255 gives about 128, 0, 128. The margin of 3 allows for
            // rounding in the blend.
            return std::abs(seen.r - 128) <= 3 && seen.g == 0 && std::abs(seen.b - 128) <= 3;
        })) << int(seen.r) << "," << int(seen.g) << "," << int(seen.b);
        host->destroy(pin);
    });
}

// Buttons go through sway's own seat command, while the position comes from the virtual pointer,
// so the pointer has to be moved before a press.
bool button(const char* action) { return swaymsg(std::string("seat seat0 cursor ") + action + " button1"); }

bool count_presses(const std::string& label) {
    return evaluate_in_page(*host, label, R"js(
        window.__presses = 0;
        addEventListener("mousedown", () => window.__presses++, true);
        return true;)js").has_value();
}

// Gives -1 when the page cannot be asked, which no real count equals.
int page_presses(const std::string& label) {
    auto n = evaluate_in_page(*host, label, "return window.__presses;");
    return n ? Json::parse(*n).get<int>() : -1;
}

TEST(WaylandPin, ClickThroughLetsTheClickReachTheWindowBelow) {
    with_ui_loop([] {
        // The window below reaches 50 pixels beyond the pin on every side, so the pin's centre
        // (800,360) lies over it, and so does the point 30 pixels off the pin's corner used later.
        const Rect at{700, 300, 200, 120};
        ColourWindow below("below-click", {0, 0, 255}, {650, 250, 300, 220});
        ASSERT_TRUE(below.shown());
        const std::string pin = show_pin(at, {255, 0, 0});
        ASSERT_TRUE(pixel_becomes(centre(at), {255, 0, 0}));
        ASSERT_TRUE(count_presses(pin));
        // First the ordinary case: the pin takes the click and the window below gets none. Without
        // it, the later click reaching the window would not show that the setting made the
        // difference.
        ASSERT_TRUE(pointer->set_cursor_position(centre(at)));
        ASSERT_TRUE(button("press") && button("release"));
        EXPECT_TRUE(wait_until([&] { return page_presses(pin) == 1; })) << page_presses(pin);
        EXPECT_EQ(below.presses(), 0);

        ASSERT_TRUE(host->set_ignore_mouse(pin, true));
        // Off the pin, which then shows no hover; a frame drawn after the change is on screen, so the
        // compositor has the new input region too. Back on it, the compositor picks the surface anew.
        ASSERT_TRUE(pointer->set_cursor_position({at.x - 30, at.y - 30}));
        ASSERT_TRUE(paint(pin, {255, 128, 0}));
        ASSERT_TRUE(pixel_becomes(centre(at), {255, 128, 0}));
        ASSERT_TRUE(pointer->set_cursor_position(centre(at)));
        ASSERT_TRUE(button("press") && button("release"));
        // Both counts run on from the first click: the window goes from 0 to 1 and the pin has to
        // stay at 1.
        EXPECT_TRUE(wait_until([&] { return below.presses() == 1; })) << below.presses();
        EXPECT_EQ(page_presses(pin), 1);
        // Still on top, though the click went through (the page, left without a core, may draw its own message).
        EXPECT_NE(screen_pixel(centre(at).x, centre(at).y), (Rgb{0, 0, 255}));
        host->destroy(pin);
    });
}

TEST(WaylandPin, ADragMovesItWithThePointerAndItsPositionFollows) {
    with_ui_loop([] {
        const Rect at{300, 200, 200, 100};
        const std::string pin = show_pin(at, {0, 200, 200});
        ASSERT_TRUE(pixel_becomes(centre(at), {0, 200, 200}));
        // 50 pixels in from the pin's left and top edge. The drag has to keep that distance, so
        // the corner moves by as much as the pointer.
        const Point from{350, 250};
        ASSERT_TRUE(pointer->set_cursor_position(from));
        // The app sees the pointer where its own window saw it.
        EXPECT_TRUE(wait_until([&] { return seen_pointer->last() == from; }));
        ASSERT_TRUE(button("press"));
        const Point by{160, 90};
        for (int step = 1; step <= 8; ++step) {
            // Multiplied before dividing, so rounding does not add up: step 1 moves by 20 and 11,
            // step 8 by exactly 160 and 90.
            const Point to{from.x + by.x * step / 8, from.y + by.y * step / 8};
            ASSERT_TRUE(pointer->set_cursor_position(to));
            // Each step lands once the surface is seen to have followed the last one, as a hand's moves do.
            const Point corner{at.x + to.x - from.x, at.y + to.y - from.y};
            // The reported position alone could run ahead of the screen. The pixel inside the new
            // corner was already covered by the pin before the step, so only the background just
            // left of it proves that the surface has moved.
            ASSERT_TRUE(wait_until([&] {
                return host->get_position(pin).value_or(Point{}) == corner &&
                       screen_pixel(corner.x, corner.y + 4) == Rgb{0, 200, 200} &&
                       screen_pixel(corner.x - 1, corner.y + 4) == Rgb{0, 0, 0};
            })) << "step " << step << " at " << host->get_position(pin).value_or(Point{}).x << ","
                 << host->get_position(pin).value_or(Point{}).y << " corner " << int(screen_pixel(corner.x, corner.y + 4)->g)
                 << " left " << int(screen_pixel(corner.x - 1, corner.y + 4)->g);
        }
        ASSERT_TRUE(button("release"));
        // Ends at (460,290), clear of the old corner (300,200), which must show the background
        // again.
        const Rect moved{at.x + by.x, at.y + by.y, at.w, at.h};
        EXPECT_EQ(host->get_position(pin).value_or(Point{}), (Point{moved.x, moved.y}));
        EXPECT_TRUE(pixel_becomes({moved.x, moved.y}, {0, 200, 200}));
        EXPECT_TRUE(pixel_becomes({moved.x + int(moved.w) - 1, moved.y + int(moved.h) - 1}, {0, 200, 200}));
        EXPECT_TRUE(pixel_becomes({moved.x - 1, moved.y - 1}, {0, 0, 0}));
        EXPECT_TRUE(pixel_becomes({at.x, at.y}, {0, 0, 0}));
        host->destroy(pin);
    });
}

}  // namespace
}  // namespace veltrox

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Has to come before GTK is initialised. It rules out a fall back to X11, where these tests
    // would exercise a different window system.
    gdk_set_allowed_backends("wayland");
    if (!gtk_init_check(&argc, &argv) || !GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
        std::fprintf(stderr, "wayland_tests need a Wayland compositor (scripts/with-sway.sh)\n");
        return 77;
    }
    veltrox::seen_pointer = std::make_shared<veltrox::PointerTrack>();
    auto system = std::make_unique<veltrox::WaylandWindowSystem>(veltrox::seen_pointer);
    veltrox::WaylandVirtualPointer input(veltrox::seen_pointer);
    veltrox::pointer = &input;
    // Asked before the system is handed to the host, as the pointer is empty after the move.
    if (!system->layered()) {
        std::fprintf(stderr, "wayland_tests need layer-shell\n");
        return 77;
    }
    // The folder is looked for beside the test program as named in argv[0]; for a bare name that
    // means the current directory. This one host serves all tests, each of which runs its loop
    // anew through with_ui_loop().
    veltrox::GtkWindowHost real_host(std::filesystem::path(argv[0]).parent_path() / "webext", std::move(system));
    veltrox::host = &real_host;
    return RUN_ALL_TESTS();
}
