// Pin windows of the real window host under a real window manager: exact placement,
// staying above, click-through, dragging and translucency, driven by real input
// sent from a connection of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "x11_test_client.h"
// After it: it keeps Xlib's Status macro from hiding ours.
#include <gdk/gdk.h>

#include "base/json.h"
#include "core/window_placement.h"
#include "linux/gtk_window_host.h"
#include "support/page_evaluation.h"
#include "ui_loop.h"

// POSIX leaves this declaration to the program. It must stand outside the namespace to name the C
// library's variable, which the compositor started below receives as its environment.
extern char** environ;

namespace veltrox {
namespace {

using namespace x11_test;

// Dragging and transparency are the attributes the tests below depend on. The size is only a
// starting value, since show_pin places each window before showing it.
WindowAttributes pin_like() {
    WindowAttributes a;
    a.size = {200, 100};
    a.resizable = true;
    a.shadow = true;
    a.transparent = true;
    a.drags_window = true;
    return a;
}

// Labels are never reused: windows of earlier tests may still be closing.
std::string next_label() {
    // The first label handed out is pin-101, which stays clear of the low numbers that the window
    // host tests use.
    static int n = 100;
    return "pin-" + std::to_string(++n);
}

// Read from the environment, so it is independent of the host; the placement test compares it with
// the scale the host reports.
int gdk_scale() {
    const char* env = std::getenv("GDK_SCALE");
    return env ? std::atoi(env) : 1;
}

// The host reports the scale as a double, while the tests calculate in whole pixels.
int scale_of(const std::string& label) { return static_cast<int>(host->scale_factor(label).value()); }

// The host speaks in global coordinates and X in root ones, which differ by the client's origin.
// With an origin of 100, 0, a root x of 140 is a global x of 40. Going the other way, the tests
// use shifted() with the same origin.
Point global(const Client& client, Rect on_root) {
    return {on_root.x - client.origin().x, on_root.y - client.origin().y};
}

// Waits for the page document, not the blank one before it, to have loaded.
void wait_for_page(const std::string& label) {
    ASSERT_TRUE(wait_until([&] {
        auto state = evaluate_in_page(*host, label, "return location.protocol + document.readyState;");
        // The protocol is part of the answer because a blank document also reports "complete".
        // Results come back as JSON, which is why the expected text has quotes inside it.
        return state && *state == R"("veltrox:complete")";
    })) << label;
}

// The listeners sit on the window in the capture phase, so they count a press before handlers
// deeper in the page can stop it. The counters live in the document, so this must run after
// wait_for_page, and calling it again starts them from zero.
void count_page_events(const std::string& label) {
    ASSERT_TRUE(evaluate_in_page(*host, label, R"(
        window.__seen = {mousedown: 0, dblclick: 0};
        for (const type of Object.keys(window.__seen)) addEventListener(type, () => window.__seen[type]++, true);
        return true;)"));
}

// A failed evaluation or an unknown type gives -1, which no expected count can equal, so a poll
// simply goes on.
int page_events(const std::string& label, const char* type) {
    auto seen = evaluate_in_page(*host, label, "return window.__seen;");
    return seen ? Json::parse(*seen).value(type, -1) : -1;
}

// The label addresses the window through the host and the X id addresses it through the server.
// The id is looked up once and has to stay the same over hiding and showing.
struct ShownPin {
    std::string label;
    Window x = 0;
};

// A pin placed on `at` (global) and shown, the way the core makes one.
ShownPin show_pin(const Client& client, Rect at) {
    // The checks in this function are EXPECT and not ASSERT, because a fatal assertion needs a
    // function that returns void. After a failure the pin is still returned, possibly with an x of
    // 0.
    ShownPin pin{next_label()};
    EXPECT_TRUE(host->create_window(pin.label, "view=pin&label=" + pin.label, pin_like()));
    // Placed before it is shown, so the very first mapping already has to be at the right spot.
    EXPECT_TRUE(place_window(*host, pin.label, at));
    EXPECT_TRUE(host->show(pin.label));
    // Looked up over the test's own connection, so the window is seen as any other client would
    // see it.
    pin.x = find_labelled(client.d(), pin.label);
    EXPECT_TRUE(wait_until([&] { return client.viewable(pin.x); })) << pin.label;
    return pin;
}

// Settled once mapped again, as the window manager sees it.
void hide_and_show(const Client& client, const ShownPin& pin) {
    ASSERT_TRUE(host->hide(pin.label));
    // Without waiting for the unmap, the wait after show() could succeed on the old mapping, and
    // the caller would measure too early.
    ASSERT_TRUE(wait_until([&] { return !client.viewable(pin.x); }));
    ASSERT_TRUE(host->show(pin.label));
    ASSERT_TRUE(wait_until([&] { return client.viewable(pin.x); }));
}

void pointer_to(const Client& client, Point root) {
    // Moves the real pointer in root pixels; -1 stands for the screen the pointer is already on.
    // The sync returns once the server has handled the motion, so a click sent next lands at the
    // new place.
    XTestFakeMotionEvent(client.d(), -1, root.x, root.y, CurrentTime);
    XSync(client.d(), False);
}

// Presses and releases follow each other without a pause, so two of them are close enough in time
// to make a double click.
void click(const Client& client, int times = 1) {
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(client.d(), 1, True, CurrentTime);
        XTestFakeButtonEvent(client.d(), 1, False, CurrentTime);
    }
    XSync(client.d(), False);
}

// Whether `w` got a button press within a short while.
bool pressed(const Client& client, Window w) {
    // Events arrive only for windows on which this connection selected button presses. A true
    // answer comes quickly, while a false one costs the full second.
    bool seen = false;
    wait_until(
        [&] {
            // The loop stops at the first match and leaves later events in the queue. Other events
            // in front of it are dropped.
            while (!seen && XPending(client.d())) {
                XEvent e;
                XNextEvent(client.d(), &e);
                seen = e.type == ButtonPress && e.xbutton.window == w;
            }
            return seen;
        },
        1000ms);
    return seen;
}

// Halves are rounded down, so 200, 200, 240, 160 gives 320, 280. The casts come before the
// addition, because adding an unsigned half to a negative x would wrap around.
Point centre(Rect r) { return {r.x + static_cast<int32_t>(r.w / 2), r.y + static_cast<int32_t>(r.h / 2)}; }

TEST(X11PinPlacement, ExactlyWhereAskedOnEveryMonitorAndAfterHideAndShow) {
    with_ui_loop([] {
        Client client;
        ASSERT_TRUE(client.d());
        const int s = gdk_scale();
        // Root rectangles; the window manager would place a window elsewhere on its own.
        std::vector<Rect> table = {shifted({40 * s, 60 * s, 320u * s, 200u * s}, client.origin()),
                                   shifted({0, 0, 100u * s, 80u * s}, client.origin()),
                                   shifted({700 * s, 400 * s, 250u * s, 130u * s}, client.origin())};
        // One extra window per monitor, set in from its corner by 30 and 50 logical pixels, so
        // that each monitor's own offset is tested as well.
        for (Rect m : client.monitor_areas())
            table.push_back({m.x + 30 * s, m.y + 50 * s, 240u * s, 160u * s});
        for (Rect want : table) {
            SCOPED_TRACE(::testing::Message() << want);
            // The table holds root rectangles, as X reports them, but the host is asked in global
            // coordinates, so the corner is converted and the size is not.
            const Point at = global(client, want);
            ShownPin pin = show_pin(client, {at.x, at.y, want.w, want.h});
            ASSERT_EQ(scale_of(pin.label), s);
            EXPECT_TRUE(wait_until([&] { return rect_on_root(client.d(), pin.x) == want; }))
                << rect_on_root(client.d(), pin.x);
            // No frame around it, and the manager keeps it there once mapped.
            EXPECT_EQ(client.announced_frame(pin.x), want);
            // A wait ends at the first correct reading, so it would miss a window manager that
            // moves the window afterwards. The second look after a pause catches that.
            std::this_thread::sleep_for(150ms);
            EXPECT_EQ(rect_on_root(client.d(), pin.x), want);
            EXPECT_EQ(host->get_position(pin.label).value(), at);
            EXPECT_EQ(host->get_size(pin.label).value(), (Size{want.w, want.h}));

            hide_and_show(client, pin);
            std::this_thread::sleep_for(150ms);
            EXPECT_EQ(rect_on_root(client.d(), pin.x), want) << "after hide and show";
            host->destroy(pin.label);
        }
    });
}

TEST(PinWindow, StaysAboveAWindowRaisedLaterAndOutOfTaskbarAndPager) {
    with_ui_loop([] {
        Client client;
        ASSERT_TRUE(client.d());
        const int s = gdk_scale();
        ShownPin pin = show_pin(client, {100 * s, 100 * s, 200u * s, 150u * s});
        EXPECT_TRUE(wait_until([&] {
            auto names = net_wm_state(client.d(), pin.x);
            auto has = [&](const char* name) { return std::ranges::count(names, name) > 0; };
            return has("_NET_WM_STATE_ABOVE") && has("_NET_WM_STATE_SKIP_TASKBAR") && has("_NET_WM_STATE_SKIP_PAGER");
        }));

        // The later window spans 50 to 450 across and 50 to 350 down, in logical pixels. It covers
        // the whole pin, so the two really compete for the top.
        Window later = client.managed(shifted({50 * s, 50 * s, 400u * s, 300u * s}, client.origin()), "later");
        XMapRaised(client.d(), later);
        XSync(client.d(), False);
        ASSERT_TRUE(wait_until([&] { return client.viewable(later); }));
        // Being raised and then activated are two separate reasons for the manager to put this
        // window on top, and the pin must withstand both.
        client.activate(later);
        auto above = [&] {
            auto order = client.stacking();  // bottom first
            // Both windows must be in the list before their order means anything. In a
            // bottom-first list, the greater iterator is the higher window.
            auto p = std::ranges::find(order, pin.x), l = std::ranges::find(order, later);
            return p != order.end() && l != order.end() && p > l;
        };
        EXPECT_TRUE(wait_until(above));
        // The order could be right at first and change when the manager gets round to the
        // activation, so it is checked again after a pause.
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(above()) << "the window raised afterwards went over the pin";
        host->destroy(pin.label);
    });
}

TEST(PinWindow, ClickThroughLetsClicksReachTheWindowBelowAndSurvivesHideAndShow) {
    with_ui_loop([] {
        Client client;
        ASSERT_TRUE(client.d());
        const int s = gdk_scale();
        const Rect area{300 * s, 200 * s, 240u * s, 160u * s};
        const Rect root_area = shifted(area, client.origin());
        // This window has exactly the pin's area and selects button presses on the test's
        // connection, which is what lets pressed() see a click that went through.
        Window below = client.solid(root_area, {0, 0, 255}, ButtonPressMask);
        XLowerWindow(client.d(), below);
        XSync(client.d(), False);
        ShownPin pin = show_pin(client, area);
        wait_for_page(pin.label);
        count_page_events(pin.label);
        // The pointer is placed once for all steps: with nothing moving it, a change in who gets
        // the click can only come from the pin.
        pointer_to(client, centre(root_area));

        struct Step {
            const char* what;
            bool ignore;
            bool hidden_first;
        };
        // The middle step hides and shows the window after setting the flag, to prove that
        // click-through survives being mapped again. The last one proves that it can be undone.
        const Step steps[] = {{"on", true, false}, {"on, after hide and show", true, true}, {"off", false, false}};
        int page_presses = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(host->set_ignore_mouse(pin.label, step.ignore));
            if (step.hidden_first) hide_and_show(client, pin);
            std::this_thread::sleep_for(200ms);  // the manager follows the shape change
            click(client);
            // The click must reach exactly one side: the window below while the pin ignores the
            // mouse, and the page otherwise. In the second case this line waits its full second to
            // be sure that nothing came through.
            EXPECT_EQ(pressed(client, below), step.ignore);
            if (!step.ignore) ++page_presses;
            // The page's counter adds up over the steps, so the expected values are 0, 0 and 1.
            EXPECT_TRUE(wait_until([&] { return page_events(pin.label, "mousedown") == page_presses; }))
                << page_events(pin.label, "mousedown");
        }
        host->destroy(pin.label);
    });
}

TEST(PinWindow, DragMovesTheWindowAndAStillDoubleClickReachesThePage) {
    with_ui_loop([] {
        Client client;
        ASSERT_TRUE(client.d());
        const int s = gdk_scale();
        const Rect area{200 * s, 200 * s, 240u * s, 160u * s};
        ShownPin pin = show_pin(client, area);
        wait_for_page(pin.label);
        count_page_events(pin.label);
        const Rect start = shifted(area, client.origin());
        // The grip is worked out from the expected rectangle, so the window must really be there
        // before the button goes down.
        ASSERT_TRUE(wait_until([&] { return rect_on_root(client.d(), pin.x) == start; }));

        const Point grip = centre(start);
        pointer_to(client, grip);
        XTestFakeButtonEvent(client.d(), 1, True, CurrentTime);
        XSync(client.d(), False);
        // Six small moves of 10 right and 5 down, with pauses between them, imitate a hand and
        // give the drag time to start and follow. Together they make the 60, 30 expected below.
        for (int step = 1; step <= 6; ++step) {
            std::this_thread::sleep_for(30ms);
            pointer_to(client, {grip.x + 10 * step, grip.y + 5 * step});
        }
        std::this_thread::sleep_for(30ms);
        XTestFakeButtonEvent(client.d(), 1, False, CurrentTime);
        XSync(client.d(), False);
        // The distance is not multiplied by the scale, because the pointer was moved in physical
        // root pixels too.
        const Rect moved = shifted(start, {60, 30});
        EXPECT_TRUE(wait_until([&] { return rect_on_root(client.d(), pin.x) == moved; }))
            << rect_on_root(client.d(), pin.x);
        // This move did not come through place_window, so the host has to learn the new position
        // by itself and report it in global coordinates.
        EXPECT_TRUE(wait_until([&] { return host->get_position(pin.label).value() == global(client, moved); }));
        hide_and_show(client, pin);
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(rect_on_root(client.d(), pin.x), moved) << "back where the user left it";

        // Pressed where it now is, without moving: the page sees both clicks as one dblclick.
        pointer_to(client, centre(moved));
        // Leaves time for the pointer's new position to be noticed before the clicks start.
        std::this_thread::sleep_for(100ms);
        click(client, 2);
        EXPECT_TRUE(wait_until([&] { return page_events(pin.label, "dblclick") == 1; }))
            << page_events(pin.label, "dblclick");
        // The press that began the drag reached the page as well: one from the drag and two from
        // the double click make 3.
        EXPECT_EQ(page_events(pin.label, "mousedown"), 3);
        // Pressing without moving must not shift the window, even though each press could have
        // begun a drag.
        EXPECT_EQ(rect_on_root(client.d(), pin.x), moved);
        host->destroy(pin.label);
    });
}

bool composited_for_gtk() {
    std::promise<bool> answer;
    // GDK is asked on the UI thread and the caller blocks for the answer. The posted job can
    // safely refer to the local promise, because this function does not return before the value is
    // set.
    host->post([&] { answer.set_value(gdk_screen_is_composited(gdk_screen_get_default())); });
    return answer.get_future().get();
}

// Two steps of tolerance per channel absorb rounding: half of 255 may be drawn as 127 or 128.
bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2; }

// Shows a pin over a blue window whose page `paint` script makes red (and perhaps translucent), and
// expects `blend` on the root at its centre once the screen has settled.
void expect_red_pin_over_blue_shows(Client& client, const char* paint, Rgb blend) {
    const int s = gdk_scale();
    const Rect area{500 * s, 150 * s, 200u * s, 120u * s};
    const Rect root_area = shifted(area, client.origin());
    Window below = client.solid(root_area, {0, 0, 255});
    // Lowered and synced before the pin appears, so that the blue window is already underneath it
    // when the colours mix.
    XLowerWindow(client.d(), below);
    XSync(client.d(), False);
    ShownPin pin = show_pin(client, area);
    wait_for_page(pin.label);
    EXPECT_TRUE(evaluate_in_page(*host, pin.label, paint));
    // Declared outside the lambda so that a failure can print the last colour read.
    Rgb seen{};
    EXPECT_TRUE(wait_until([&] {
        seen = client.reference({centre(root_area).x, centre(root_area).y, 1, 1}).at(0);
        return near(seen, blend);
    })) << seen;
    host->destroy(pin.label);
}

// The root element's background is cleared so that only the half-transparent body colours the
// window. Whatever lies behind the page then makes up the other half of each pixel.
constexpr const char* kHalfRedPage = R"js(
    document.documentElement.style.background = "transparent";
    document.body.replaceChildren();
    Object.assign(document.body.style, {margin: "0", height: "100vh", background: "rgba(255, 0, 0, 0.5)"});
    return true;)js";

// The pin page's own way: opaque pixels, the window faded by the compositor.
constexpr const char* kRedPageAtHalfOpacity = R"js(
    document.body.replaceChildren();
    Object.assign(document.body.style, {margin: "0", height: "100vh", background: "rgb(255, 0, 0)"});
    await window.__veltrox.setWindowOpacity(0.5);
    return true;)js";

TEST(PinWindow, WithoutACompositorAClearPageShowsOverWhiteNotBlack) {
    with_ui_loop([] {
        Client client;
        ASSERT_TRUE(client.d());
        // The expected colour holds only without a compositor, so a screen that already has one
        // stops the test here.
        ASSERT_FALSE(composited_for_gtk());
        // Half red over white is 255, 128, 128. Over black it would be 128, 0, 0, and if the
        // window below showed through it would be 128, 0, 128.
        expect_red_pin_over_blue_shows(client, kHalfRedPage, {255, 128, 128});
    });
}

TEST(PinWindow, UnderACompositorTheWindowOpacityBlendsWithWhatIsBelow) {
    with_ui_loop([] {
        Client client;
        ASSERT_TRUE(client.d());
        pid_t compositor = 0;
        // The argument list of posix_spawnp takes pointers to non-const char, so the name is kept
        // in an array of its own instead of a literal.
        char program[] = "xcompmgr";
        char* argv[] = {program, nullptr};
        if (posix_spawnp(&compositor, program, nullptr, nullptr, argv, environ) != 0) GTEST_SKIP() << "no xcompmgr";
        // The process may start and still fail to take over the screen, so GTK's own view of the
        // screen decides whether the test can go on.
        if (!wait_until(composited_for_gtk)) {
            // The skipping path also stops and reaps the child, so that neither a compositor nor a
            // zombie is left for later tests.
            kill(compositor, SIGTERM);
            waitpid(compositor, nullptr, 0);
            GTEST_SKIP() << "xcompmgr did not start";
        }
        // Half red and half of the blue below give 128, 0, 128. The page itself is opaque, so the
        // blend can only come from the window's opacity.
        expect_red_pin_over_blue_shows(client, kRedPageAtHalfOpacity, {128, 0, 128});
        kill(compositor, SIGTERM);
        waitpid(compositor, nullptr, 0);
        // GTK notices the compositor's end with a delay. Waiting for it here means that a test run
        // afterwards finds an uncomposited screen again.
        EXPECT_TRUE(wait_until([] { return !composited_for_gtk(); }));
    });
}

}  // namespace
}  // namespace veltrox
