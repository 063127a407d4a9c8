// The real window host on a real X server: windows, attributes, placement in
// physical pixels, and calls from any thread.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

// After gtest: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
// Last of the X headers: it drops Xlib's Status macro, which would hide ours.
#include "x11_test_client.h"

#include "core/window_placement.h"
#include "linux/gtk_window_host.h"
#include "linux/x11_window_system.h"
#include "support/page_evaluation.h"
#include "ui_loop.h"

namespace veltrox {

// Shared with the other UI tests of this binary, which need the running loop.
GtkWindowHost* host = nullptr;

namespace {

// GTK takes its whole-number window scale from the same variable, so the tests can turn logical
// lengths into physical pixels: with GDK_SCALE=2, 40 * scale() is 80. An unset variable counts as
// 1.
int scale() {
    const char* env = std::getenv("GDK_SCALE");
    return env ? std::atoi(env) : 1;
}

// This is the connection GDK itself opened, so it exists only after main has initialised GTK with
// the X11 backend.
Display* x_display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The tests read a result of 0 as "no window carries this label".
Window find_x_window(const std::string& label) { return x11_test::find_labelled(x_display(), label); }

// The X server and the window manager answer in their own time, so tests poll every 20 ms for up
// to 5 seconds. The condition is tried once more after the deadline, so that a change during the
// last sleep still counts.
bool wait_for(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// XGetWindowAttributes returns zero on failure, and the && then keeps the unfilled map_state from
// being read. IsViewable also requires every ancestor to be mapped, so a window inside an unmapped
// frame does not count.
bool is_viewable(Window w) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(x_display(), w, &attributes) && attributes.map_state == IsViewable;
}

// Common starting point for the tests here; each one overrides just the fields it is about.
WindowAttributes overlay_like() {
    WindowAttributes a;
    a.size = {400, 300};
    a.resizable = false;
    return a;
}

// Each test uses its own labels: windows live for the whole run.
TEST(GtkWindowHost, CreatedHiddenRealizedAndLabelled) {
    with_ui_loop([] {
        ASSERT_TRUE(host->create_window("overlay-0", "view=overlay", overlay_like()));
        EXPECT_TRUE(host->has_window("overlay-0"));
        // A label can be taken only once: the second call with identical arguments has to fail
        // instead of handing back or replacing the first window.
        auto again = host->create_window("overlay-0", "view=overlay", overlay_like());
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), "이미 있는 창입니다: overlay-0");

        // A GTK window has no X id until it is realized, so finding the label before any show()
        // proves that creation alone realizes the window and sets the property.
        Window w = find_x_window("overlay-0");
        ASSERT_NE(w, 0u) << "label property missing on a hidden window";
        EXPECT_FALSE(is_viewable(w));

        auto labels = host->list_windows();
        EXPECT_NE(std::find(labels.begin(), labels.end(), "overlay-0"), labels.end());
    });
}

TEST(GtkWindowHost, PlacementIsInPhysicalPixels) {
    with_ui_loop([] {
        ASSERT_TRUE(host->create_window("pin-1", "view=pin&label=pin-1", overlay_like()));
        const int s = scale();
        // All four values are multiples of the scale, so each is a whole number of logical pixels
        // and nothing is lost to rounding. At scale 2 the target is 80, 120, 640, 400. The casts
        // are needed because braces refuse to narrow int to uint32_t.
        const Rect target{40 * s, 60 * s, static_cast<uint32_t>(320 * s), static_cast<uint32_t>(200 * s)};
        // Placing comes before showing, so the geometry has to be kept while the window is still
        // hidden.
        ASSERT_TRUE(place_window(*host, "pin-1", target));
        ASSERT_TRUE(host->show("pin-1"));
        Window w = find_x_window("pin-1");
        ASSERT_TRUE(wait_for([&] { return is_viewable(w); }));

        // What the X server shows, in its own (physical) pixels.
        ASSERT_TRUE(wait_for([&] {
            int x = 0, y = 0;
            Window child;
            XWindowAttributes attributes;
            XGetWindowAttributes(x_display(), w, &attributes);
            // The x and y in XWindowAttributes are relative to the parent, which may be a window
            // manager's frame. Translating the window's own origin to the root gives the real
            // screen position.
            XTranslateCoordinates(x_display(), w, DefaultRootWindow(x_display()), 0, 0, &x, &y, &child);
            // Position and size must match in the same poll, so a window that has moved but not
            // yet been resized does not pass.
            return x == target.x && y == target.y && attributes.width == static_cast<int>(target.w) &&
                   attributes.height == static_cast<int>(target.h);
        }));
        // The host's own answers must use the same physical pixels that the X server has just
        // confirmed.
        EXPECT_EQ(host->get_position("pin-1").value(), (Point{target.x, target.y}));
        EXPECT_EQ(host->get_size("pin-1").value(), (Size{target.w, target.h}));
        EXPECT_EQ(host->scale_factor("pin-1").value(), static_cast<double>(s));

        auto monitors = host->monitors();
        ASSERT_TRUE(monitors);
        ASSERT_FALSE(monitors->empty());
        // Only the left edge and the scale are compared, because the monitor's size depends on the
        // X server the test runs on.
        EXPECT_EQ((*monitors)[0].rect.x, 0);
        EXPECT_EQ((*monitors)[0].scale, s);

        ASSERT_TRUE(host->hide("pin-1"));
        EXPECT_TRUE(wait_for([&] { return !is_viewable(w); }));
    });
}

TEST(GtkWindowHost, OverlayAttributesReachTheWindowManager) {
    with_ui_loop([] {
        WindowAttributes pin = overlay_like();
        // Transparency is what makes the visual's depth worth checking further down.
        pin.transparent = true;
        ASSERT_TRUE(host->create_window("pin-2", "view=pin&label=pin-2", pin));
        ASSERT_TRUE(host->show("pin-2"));
        Window w = find_x_window("pin-2");
        ASSERT_TRUE(wait_for([&] { return is_viewable(w); }));
        // The states are read back from the window's property, which a window manager may update
        // after mapping, so the test polls until both are there together.
        ASSERT_TRUE(wait_for([&] {
            auto state = x11_test::net_wm_state(x_display(), w);
            auto has = [&](const char* name) { return std::find(state.begin(), state.end(), name) != state.end(); };
            return has("_NET_WM_STATE_ABOVE") && has("_NET_WM_STATE_SKIP_TASKBAR");
        }));
        XWindowAttributes attributes;
        XGetWindowAttributes(x_display(), w, &attributes);
        // An alpha visual only helps under a compositing manager; without one it shows black.
        const bool composited = XGetSelectionOwner(x_display(), XInternAtom(x_display(), "_NET_WM_CM_S0", False)) != 0;
        // The two sides must agree, whichever way the server is set up: depth 32 with a
        // compositing manager, or some other depth, such as 24, without one.
        EXPECT_EQ(attributes.depth == 32, composited) << "depth " << attributes.depth;

        // Frameless: the window manager draws no frame, so the client is the outer rectangle.
        ASSERT_TRUE(place_window(*host, "pin-2", {100 * scale(), 100 * scale(), 200u * scale(), 100u * scale()}));
        // A title bar or border would push the client area right or down from the requested
        // corner, so comparing the client's origin is enough to notice a frame.
        ASSERT_TRUE(wait_for([&] {
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates(x_display(), w, DefaultRootWindow(x_display()), 0, 0, &x, &y, &child);
            return x == 100 * scale() && y == 100 * scale();
        }));

        ASSERT_TRUE(host->set_ignore_mouse("pin-2", true));
        // Starting at -1 keeps a query that never fills in the count from passing as an empty
        // shape.
        int count = -1, ordering = 0;
        XRectangle* input = XShapeGetRectangles(x_display(), w, ShapeInput, &count, &ordering);
        // Only the count matters here, and an empty shape can come back as a null pointer, hence
        // the check before freeing.
        if (input) XFree(input);
        EXPECT_EQ(count, 0) << "click-through window must have an empty input shape";
        ASSERT_TRUE(host->set_ignore_mouse("pin-2", false));
        // Switching click-through off must give the window an input area again. A window without
        // an input shape of its own reports its default rectangle, so the count is at least 1 in
        // either case.
        input = XShapeGetRectangles(x_display(), w, ShapeInput, &count, &ordering);
        if (input) XFree(input);
        EXPECT_GT(count, 0);
    });
}

TEST(GtkWindowHost, HiddenMonitorCoveringWindowsStayWhollyOffScreen) {
    with_ui_loop([] {
        WindowAttributes overlay = overlay_like();
        // This attribute changes what hidden means: the window is mapped although show() was never
        // called, so this test judges visibility by position and not by map state.
        overlay.covers_monitor = true;
        overlay.size = {800u * scale(), 600u * scale()};
        ASSERT_TRUE(host->create_window("overlay-7", "view=overlay", overlay));
        Window w = find_x_window("overlay-7");
        // The geometry is asked from the server on each call, as x, y, width, height. The array
        // form allows one comparison for all four and access by index, where [2] is the width.
        auto rect_on_root = [&] {
            Rect r = x11_test::rect_on_root(x_display(), w);
            return std::array<int, 4>{r.x, r.y, static_cast<int>(r.w), static_cast<int>(r.h)};
        };
        auto off_screen = [&] {
            auto [x, y, width, height] = rect_on_root();
            // Off screen here means wholly left of or wholly above the root. A window 800 wide
            // parked at x = -800 ends at 0 and passes; grown to 1920 without being moved it would
            // end at 1120 and show.
            return x + width <= 0 || y + height <= 0;
        };
        // Mapped (so its page keeps rendering) but nowhere on the screen, also after growing.
        ASSERT_TRUE(wait_for([&] { return is_viewable(w); }));
        // The requested corner is 0, 0, yet a hidden window must not go there: it takes the new
        // size and stays parked.
        ASSERT_TRUE(place_window(*host, "overlay-7", {0, 0, 1920u * scale(), 1080u * scale()}));
        // Waiting for the new width first matters, since the old, smaller rectangle could pass the
        // next check before the resize has arrived.
        ASSERT_TRUE(wait_for([&] { return rect_on_root()[2] == 1920 * scale(); }));
        EXPECT_TRUE(off_screen()) << rect_on_root()[0] << "," << rect_on_root()[1];

        ASSERT_TRUE(host->show("overlay-7"));
        // show() has to bring the window to the rectangle it was given while hidden.
        ASSERT_TRUE(wait_for([&] { return rect_on_root() == std::array<int, 4>{0, 0, 1920 * scale(), 1080 * scale()}; }));
        EXPECT_EQ(host->get_position("overlay-7").value(), (Point{0, 0}));
        ASSERT_TRUE(host->hide("overlay-7"));
        // Hiding is recognised by the window being parked again, not by it being unmapped.
        EXPECT_TRUE(wait_for(off_screen));
        host->destroy("overlay-7");
    });
}

// Another client's grab, as X reports it to a third client trying to take the keyboard.
bool keyboard_held_elsewhere() {
    // The probe needs its own connection: the server answers AlreadyGrabbed only when a different
    // client holds the keyboard, so asking on the holder's connection would simply succeed.
    Display* probe = XOpenDisplay(nullptr);
    const int status = XGrabKeyboard(probe, DefaultRootWindow(probe), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // If nobody held the keyboard, the probe has just taken it and must give it back at once. If
    // someone else holds it, this request changes nothing.
    XUngrabKeyboard(probe, CurrentTime);
    XCloseDisplay(probe);
    return status == AlreadyGrabbed;
}

TEST(GtkWindowHost, AnOverlayTakesTheKeyboardOnceAnotherClientLetsGoOfIt) {
    with_ui_loop([] {
        WindowAttributes overlay = overlay_like();
        overlay.covers_monitor = true;
        ASSERT_TRUE(host->create_window("overlay-8", "view=overlay", overlay));
        ASSERT_TRUE(place_window(*host, "overlay-8", {0, 0, 400u * scale(), 300u * scale()}));
        ASSERT_TRUE(host->show("overlay-8"));
        Window w = find_x_window("overlay-8");
        ASSERT_TRUE(wait_for([&] { return is_viewable(w); }));

        // A window manager or a closing menu holds the keyboard for a moment as the overlay asks for it.
        Display* other = XOpenDisplay(nullptr);
        // Success here also shows that the overlay does not hold the keyboard yet, so the later
        // check can only be met by what focus() does.
        ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
                  GrabSuccess);
        XSync(other, False);
        // From here on the connection belongs to this thread, which releases the grab after 40 ms
        // and closes the display; the test body must not use it again.
        std::thread release([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            XUngrabKeyboard(other, CurrentTime);
            XCloseDisplay(other);
        });
        // The other client normally still has its grab when this call starts, so focus() has to
        // outlast the 40 ms and not give up at the first refusal.
        Status focused = host->focus("overlay-8");
        // The join comes before the checks because destroying a joinable std::thread terminates
        // the program, and because the other client must be gone before the keyboard is probed.
        release.join();
        EXPECT_TRUE(focused) << (focused ? "" : focused.error());
        EXPECT_TRUE(keyboard_held_elsewhere()) << "the overlay holds the keyboard";
        ASSERT_TRUE(host->hide("overlay-8"));
        // The grab may end slightly after hide() returns, so the probe is repeated until it gets
        // the keyboard itself.
        EXPECT_TRUE(wait_for([] { return !keyboard_held_elsewhere(); })) << "a parked overlay lets go of it";
        host->destroy("overlay-8");
    });
}

TEST(GtkWindowHost, MissingWindowsAnswerErrorsAndDestroyRemoves) {
    with_ui_loop([] {
        auto shown = host->show("pin-404");
        ASSERT_FALSE(shown);
        EXPECT_EQ(shown.error(), "창을 찾을 수 없습니다: pin-404");
        // Lookups and actions on an unknown label must report failure through their result instead
        // of creating a window or crashing.
        EXPECT_FALSE(host->get_position("pin-404"));
        EXPECT_FALSE(host->focus("pin-404"));
        host->close("pin-404");    // queued, no error
        host->destroy("pin-404");  // errors ignored

        ASSERT_TRUE(host->create_window("pin-3", "", overlay_like()));
        // The effect of destroy() is checked straight away, without polling: by the time it
        // returns, both the label and the X window must be gone.
        host->destroy("pin-3");
        EXPECT_FALSE(host->has_window("pin-3"));
        EXPECT_EQ(find_x_window("pin-3"), 0u);

        ASSERT_TRUE(host->create_window("pin-4", "", overlay_like()));
        host->close("pin-4");
        // close() is only queued, unlike destroy(), so the removal has to be waited for.
        EXPECT_TRUE(wait_for([] { return !host->has_window("pin-4"); }));
    });
}

TEST(GtkWindowHost, PageCallsBeforeTheHandlersAreSetAreRefused) {
    with_ui_loop([] {
        ASSERT_TRUE(host->create_window("pin-6", "", overlay_like()));
        // The script posts one command and one event from inside the page and returns both
        // statuses with the command's text. It uses await and return, so it has to run as the body
        // of an async function.
        const std::string probe = R"(
            const post = (path) => fetch("veltrox://app/" + path, {method: "POST", body: "{}",
                                                                   headers: {"content-type": "application/json"}});
            const command = await post("ipc/get_settings");
            const event = await post("event/capture:active");
            return [command.status, await command.text(), event.status];)";
        // Kept outside the lambda so that the last reply, or the last evaluation error, is still
        // there for the failure message.
        std::string answered;
        // Until the document has loaded, the caller is not yet one of ours.
        EXPECT_TRUE(wait_for([&] {
            auto result = evaluate_in_page(*host, "pin-6", probe);
            answered = result ? *result : result.error();
            return answered.starts_with("[503");
        })) << answered;
        // Both routes must answer 503, and the command must also carry the exact message that it
        // cannot be accepted yet.
        EXPECT_EQ(answered, R"([503,"아직 명령을 받을 수 없습니다",503])");
        host->destroy("pin-6");
    });
}

TEST(GtkWindowHost, CallsFromManyThreadsAndFromTheUiThreadItself) {
    with_ui_loop([] {
        ASSERT_TRUE(host->create_window("pin-5", "", overlay_like()));
        // The workers count failures instead of asserting, since a fatal assertion in a thread
        // would only leave that thread's function. The counter is atomic because six threads write
        // to it.
        std::atomic<int> failures{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 6; ++t)
            callers.emplace_back([&, t] {
                // Six threads with 40 rounds of three calls make 720 calls in all. Which position
                // wins is open, so only failures are checked and not where the window ends up.
                for (int i = 0; i < 40; ++i) {
                    if (!host->set_position("pin-5", {t * 10 * scale(), i * 2 * scale()})) ++failures;
                    if (!host->get_size("pin-5")) ++failures;
                    if (!host->has_window("pin-5")) ++failures;
                }
            });
        // A job already on the UI thread calling the host must run directly, not wait on itself.
        std::promise<bool> from_ui;
        // This is posted while the other threads are still calling, so the UI thread's nested
        // calls are tested under load.
        host->post([&] { from_ui.set_value(host->set_size("pin-5", {64u * scale(), 48u * scale()}).has_value() &&
                                           host->has_window("pin-5")); });
        auto answered = from_ui.get_future();
        // A bounded wait turns a deadlock into a failed test instead of a run that never ends.
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "UI thread deadlocked";
        EXPECT_TRUE(answered.get());
        for (auto& c : callers) c.join();
        EXPECT_EQ(failures.load(), 0);
    });
}

}  // namespace
}  // namespace veltrox

// The order of setup matters: gtest removes its own flags from the arguments before GTK reads
// them, and the host is built only once GTK has a display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before GTK is initialised, because that is when the backend is chosen. Under a
    // Wayland session GDK could otherwise open a Wayland display, which the Xlib calls in these
    // tests cannot use.
    gdk_set_allowed_backends("x11");
    // Unlike gtk_init, this returns false when there is no display, so the run can end with a
    // clear message.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "linux_tests need an X display\n");
        return 1;
    }
    // The folder is looked for beside the test program: started as build/tests, it is
    // build/webext. A bare program name has no parent path and gives webext in the current folder.
    veltrox::GtkWindowHost real_host(std::filesystem::path(argv[0]).parent_path() / "webext",
                                     std::make_unique<veltrox::X11WindowSystem>());
    // The global only borrows this local object, which is valid because every test has finished
    // before main returns.
    veltrox::host = &real_host;
    return RUN_ALL_TESTS();
}
