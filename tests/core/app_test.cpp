/*
 * Runs a whole App on a Platform of fakes and checks what start-up, instance requests, tray
 * entries, hotkeys, commands and page events do to the fake window host. A test first adjusts the
 * fakes, then builds the App from the platform, calls run() and sends it input. run() returns here
 * instead of staying in a loop, so the test goes on driving the same App afterwards. Work that
 * goes through background threads is awaited by polling the host or by waiting on a gate or a
 * diagnostic line. The last two tests use run_background_job alone, without an App.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "core/app.h"
#include "core/background_jobs.h"
#include "core/diagnostics.h"
#include "core/settings_store.h"
#include "platform/file_writes.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_folders.h"
#include "fakes/fake_hotkeys.h"
#include "fakes/fake_tray.h"
#include "fakes/fake_window_host.h"
#include "fakes/folder_entries.h"
#include "fakes/gate.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

// Fills a Platform with fakes but no tray and no hotkey registrar, so the tests built directly on
// it also cover start-up without those two. The App is left to each test, because the fakes often
// have to be changed before it is built.
struct AppFixture : ::testing::Test {
    AppFixture() {
        auto fake = std::make_unique<FakeWindowHost>();
        // Ownership moves into the platform on the next line, so the raw pointer is taken first.
        // It stays valid as long as platform.window_host is not replaced.
        host = fake.get();
        platform.window_host = std::move(fake);
        platform.screen_grab = std::make_unique<FakeScreenGrab>();
        platform.window_list = std::make_unique<FakeWindowList>();
        platform.input = std::make_unique<FakeInput>();
        auto folders = std::make_unique<FakeKnownFolders>();
        // Settings and pictures both live under the temporary folder, so a test never reads or
        // writes the real user's files.
        folders->config_folder = config.path();
        folders->pictures_folder = config.path() / "Pictures";
        platform.known_folders = std::move(folders);
        platform.clipboard = std::make_unique<FakeClipboard>();
        platform.dialogs = std::make_unique<FakeDialogs>();
    }
    // Declared before the platform, so it is destroyed after it and the folder outlives the fakes
    // that point into it.
    TempDir config;
    Platform platform;
    FakeWindowHost* host;
};

TEST_F(AppFixture, StartUpCreatesTheSettingsWindowAndWritesThePermissionLine) {
    App app(platform);
    // Collects the lines written from here on, so it has to exist before run() for the permission
    // line to be seen.
    DiagnosticLines diagnostics;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(diagnostics.lines, std::vector<std::string>{"screen recording permission: true"});

    ASSERT_TRUE(host->windows.contains("main"));
    // Start-up creates the window hidden; a later settings request or tray entry is what shows it.
    const auto& main = host->windows.at("main");
    EXPECT_EQ(main.query, "");  // the settings page: the document without a query
    EXPECT_EQ(main.attributes.title, "veltrox 설정");
    EXPECT_EQ(main.size, (Size{560, 520}));
    EXPECT_FALSE(main.visible);

    // The warm-up leaves one hidden overlay on each monitor.
    ASSERT_TRUE(host->windows.contains("overlay-0"));
    EXPECT_EQ(host->windows.at("overlay-0").query, "view=overlay");
    EXPECT_FALSE(host->windows.at("overlay-0").visible);
    EXPECT_EQ(host->windows.at("overlay-0").size, (Size{1920, 1080}));
}

TEST_F(AppFixture, StartUpRemovesWhatKilledSavesLeftInTheQuickSaveFolder) {
    const auto chosen = config.path() / "chosen";
    // The folder used when no quick_save_dir is set: "veltrox" inside the pictures folder. Both
    // folders get the same two files, so the only difference between them is which one the
    // settings name.
    const auto by_default = config.path() / "Pictures" / "veltrox";
    const std::string left = ".veltrox_1.png.0123456789ab.tmp";
    for (const auto& folder : {chosen, by_default}) {
        std::filesystem::create_directories(folder);
        write_file(folder / left, "left by a killed save");
        // Five seconds past the stale age, so the file counts as abandoned and not as a save still
        // being written.
        std::filesystem::last_write_time(folder / left, std::filesystem::file_time_type::clock::now() - kStaleTempAge -
                                                            std::chrono::seconds(5));
        write_file(folder / "veltrox_1.png", "kept");
    }
    std::filesystem::create_directories(config.path() / kAppId);
    // The settings file has to be in place before the App is built, or the default folder would be
    // the one in use.
    write_file(config.path() / kAppId / kSettingsFileName, Json{{"quick_save_dir", chosen.string()}}.dump());

    App app(platform);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(folder_entries(chosen), std::vector<std::string>{"veltrox_1.png"});
    // The same old temporary file survives here, which shows that the sweep at start-up is limited
    // to the configured folder.
    EXPECT_EQ(folder_entries(by_default), (std::vector<std::string>{left, "veltrox_1.png"})) << "not the folder in use";
}

TEST_F(AppFixture, WarmUpFailureIsOneLineAndStartUpGoesOn) {
    // Makes the monitor query fail, which the overlay warm-up depends on. The exit code stays 0
    // and the settings window is still created, so overlays are optional at start-up.
    host->monitors_error = "no screens";
    App app(platform);
    DiagnosticLines diagnostics;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(diagnostics.lines, (std::vector<std::string>{"screen recording permission: true",
                                                           "overlay warm-up failed: no screens"}));
    EXPECT_TRUE(host->windows.contains("main"));
}

TEST_F(AppFixture, SettingsRequestShowsThenFocusesMainAndToleratesItsAbsence) {
    App app(platform);
    DiagnosticLines diagnostics;
    app.run();

    ASSERT_TRUE(app.handle_instance_request("settings"));
    EXPECT_TRUE(host->windows.at("main").visible);
    EXPECT_TRUE(host->windows.at("main").focused);

    // With the window gone the request has nothing to show, yet it must still report success to
    // the instance that sent it.
    host->destroy("main");
    auto without_main = app.handle_instance_request("settings");
    EXPECT_TRUE(without_main) << "no settings window is not a failure";

    // The name is matched whole, so "capturex" does not pass as "capture". The error quotes the
    // first word only and leaves out "now".
    auto unknown = app.handle_instance_request("capturex now");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown request: capturex");

    ASSERT_TRUE(app.handle_instance_request("quit"));
    EXPECT_TRUE(host->quit_called);
    EXPECT_EQ(host->run_exit_code, 0);
}

TEST_F(AppFixture, ACaptureRequestThatStartsNothingSaysWhy) {
    // One monitor at the origin with scale 1, so that the capture request has a screen to grab.
    static_cast<FakeScreenGrab&>(*platform.screen_grab).monitor_list = {{0, 0, 1920, 1080, 1.0f}};
    App app(platform);
    DiagnosticLines diagnostics;
    app.run();
    ASSERT_TRUE(app.handle_instance_request("capture"));
    // Sent while the first session is still on. The refusal comes back as the request's own
    // result, so the caller learns the reason.
    auto again = app.handle_instance_request("capture");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "이미 캡처 중입니다");
    // The start event comes after the request has returned, so poll for it. 2500 rounds of 2 ms
    // give it at least five seconds, and the loop ends as soon as one event is there.
    for (int i = 0; i < 2500 && host->event_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(host->event_names(), std::vector<std::string>{"capture:start"}) << "one capture, opened once";
}

TEST_F(AppFixture, PageEventsAreReBroadcastOnlyWhenAllowed) {
    App app(platform);
    // Calls the handler that the App installed on the host, as if a page had sent the event. run()
    // is not needed for this, since the constructor has already set the handler.
    ASSERT_TRUE(host->page_events("overlay-1", "capture:active", Json("overlay-1")));
    ASSERT_EQ(host->events.size(), 1u);
    EXPECT_EQ(host->events[0].first, "capture:active");
    EXPECT_EQ(host->events[0].second, "overlay-1");

    // The sender is a valid overlay, so it is the event name alone that is refused here.
    auto forged = host->page_events("overlay-1", "capture:start", nullptr);
    ASSERT_FALSE(forged);
    EXPECT_EQ(forged.error(), "페이지가 보낼 수 없는 이벤트입니다: capture:start");
    // The reverse case: an allowed event name, but a label that is not one of the app's windows.
    // The event count below stays at one, so neither refusal was broadcast.
    auto foreign = host->page_events("devtools", "capture:active", Json("x"));
    EXPECT_FALSE(foreign);
    EXPECT_EQ(host->events.size(), 1u);
}

TEST_F(AppFixture, CommandsComeOnlyFromTheAppsWindows) {
    App app(platform);
    // Answers with the caller's label, which shows that the command really ran and under which
    // name it was called.
    app.commands().add("who", Exec::quick, [](const Call& call) { return Answer::value(call.label); });
    auto call_from = [&](std::string label) {
        std::promise<Answer> answer;
        // The callback holds a reference to the local promise. Waiting on the future in the next
        // line keeps that promise alive until the answer has come.
        host->commands({"who", std::move(label), Json::object()}, [&](Answer a) { answer.set_value(std::move(a)); });
        return answer.get_future().get();
    };
    EXPECT_EQ(call_from("pin-3").json, "pin-3");
    // "popup" matches none of the app's window labels, so the call is answered with an error
    // before the "who" command can echo it.
    Answer foreign = call_from("popup");
    EXPECT_EQ(foreign.kind, Answer::Kind::error);
    EXPECT_EQ(foreign.error, "이 창에서는 명령을 쓸 수 없습니다");
}

// The platform with a tray and a hotkey registrar, as the real one has.
struct TrayAppFixture : AppFixture {
    // The base constructor has already filled the rest of the platform. As with the host, the raw
    // pointers are taken before ownership moves and live as long as the platform keeps the fakes.
    TrayAppFixture() {
        auto fake_tray = std::make_unique<FakeTray>();
        tray = fake_tray.get();
        platform.tray = std::move(fake_tray);
        auto fake_keys = std::make_unique<FakeHotkeyRegistrar>();
        keys = fake_keys.get();
        platform.hotkeys = std::move(fake_keys);
    }
    // Runs a settings command as the "main" window and returns its view. A failed command is
    // reported with its error text, but the test goes on with whatever json the answer holds.
    Json settings_view(App& app, const std::string& name, Json args) {
        Answer answer = app.commands().run(Call{name, "main", std::move(args)});
        EXPECT_EQ(answer.kind, Answer::Kind::json) << answer.error;
        return answer.json;
    }
    // The pause entry is the eighth of eleven. The size is tested first, so a menu that is still
    // empty or shorter gives false and is never indexed out of range.
    static bool paused_tick(const std::vector<TrayItem>& menu) { return menu.size() == 11 && menu[7].checked; }
    FakeTray* tray;
    FakeHotkeyRegistrar* keys;
};

TEST_F(TrayAppFixture, StartUpMakesTheTrayThenHoldsTheKeysAndTheHintsFollowChanges) {
    App app(platform);
    DiagnosticLines diagnostics;
    EXPECT_EQ(app.run(), 0);
    ASSERT_TRUE(tray->created());
    // The first entry is capture; its hint shows the default key until the setting changes.
    EXPECT_EQ(tray->menu()[0].hint, (Hotkey{0, "F1"}));
    EXPECT_EQ(keys->held().size(), 4u);

    // Changing the key through the page's command must also rebuild the tray menu: the hint moves
    // from F1 to Ctrl+Shift+A.
    settings_view(app, "set_hotkey", {{"action", "capture"}, {"accelerator", "Ctrl+Shift+A"}});
    EXPECT_EQ(tray->menu()[0].hint, (Hotkey{kModifierCtrl | kModifierShift, "A"}));
    settings_view(app, "set_hotkeys_paused", {{"paused", true}});
    EXPECT_TRUE(paused_tick(tray->menu())) << "pausing from the page ticks the tray entry";
}

TEST_F(TrayAppFixture, AnIconThatCannotBeMadeEndsStartUpBeforeAnyKeyIsHeld) {
    // Set before run(), which makes the tray before it takes keys. The failure therefore ends
    // start-up with exit code 1 and the registrar still empty.
    tray->create_error = "앱 아이콘이 없습니다";
    App app(platform);
    DiagnosticLines diagnostics;
    EXPECT_EQ(app.run(), 1);
    EXPECT_EQ(diagnostics.lines, std::vector<std::string>{"veltrox cannot start: 앱 아이콘이 없습니다"});
    EXPECT_TRUE(keys->held().empty());
}

TEST_F(TrayAppFixture, PauseEntryTicksReleasesAndResumes) {
    App app(platform);
    DiagnosticLines diagnostics;
    app.run();
    tray->choose("pause");
    // The entry's work may finish after choose() returns, so wait for the ticked menu before
    // looking at the keys and the stored state.
    ASSERT_TRUE(tray->wait_for_menu(paused_tick));
    EXPECT_TRUE(keys->held().empty());
    EXPECT_EQ(settings_view(app, "get_settings", Json::object())["paused"], true);

    tray->choose("pause");
    ASSERT_TRUE(tray->wait_for_menu([](const auto& menu) { return !paused_tick(menu); }));
    EXPECT_EQ(keys->held().size(), 4u);
    EXPECT_EQ(settings_view(app, "get_settings", Json::object())["paused"], false);
}

TEST_F(TrayAppFixture, SettingsEntryShowsTheOneSettingsWindow) {
    App app(platform);
    DiagnosticLines diagnostics;
    app.run();
    // The count taken before the clicks shows that choosing the entry twice reuses the existing
    // window and opens no second one.
    const size_t windows = host->list_windows().size();
    for (int i = 0; i < 2; ++i) {
        tray->choose("settings");
        EXPECT_TRUE(host->windows.at("main").visible);
        EXPECT_TRUE(host->windows.at("main").focused);
    }
    EXPECT_EQ(host->list_windows().size(), windows);
    // Without the window the entry does nothing: it neither fails nor creates the window again.
    host->destroy("main");
    tray->choose("settings");
    EXPECT_FALSE(host->has_window("main"));
}

TEST_F(TrayAppFixture, QuitEndsTheLoopWithZeroAndRestartAlsoFreesTheKeys) {
    App app(platform);
    DiagnosticLines diagnostics;
    app.run();
    tray->choose("quit");
    EXPECT_TRUE(host->quit_called);
    EXPECT_EQ(host->run_exit_code, 0);
    EXPECT_FALSE(app.restart_requested());
    // A plain quit leaves the four keys held at this point; only a restart has to give them up
    // early.
    EXPECT_EQ(keys->held().size(), 4u);

    // Cleared so that the next check sees the call made by restart and not the one left from quit.
    host->quit_called = false;
    tray->choose("restart");
    EXPECT_TRUE(host->quit_called);
    EXPECT_EQ(host->run_exit_code, 0);
    EXPECT_TRUE(app.restart_requested());
    EXPECT_TRUE(keys->held().empty()) << "the fresh instance must be able to take the keys";
}

TEST_F(TrayAppFixture, KeysAndEntriesReachTheirActions) {
    static_cast<FakeScreenGrab&>(*platform.screen_grab).monitor_list = {{0, 0, 1920, 1080, 1.0f}};
    App app(platform);
    DiagnosticLines diagnostics;
    app.run();
    // A key release, which must start nothing. The two presses and the tray entry after it are the
    // three requests that have to end in a single session.
    keys->press(Hotkey{0, "F1"}, false);
    keys->press(Hotkey{0, "F1"});
    keys->press(Hotkey{0, "F1"});
    tray->choose("capture");
    for (int i = 0; i < 500 && host->event_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(host->event_names(), std::vector<std::string>{"capture:start"}) << "one session for three requests";

    auto& clipboard = static_cast<FakeClipboard&>(*platform.clipboard);
    // Four bytes for each pixel: 40 × 30 × 4 = 4800 bytes. The pin made from it must come out at
    // the image's own size.
    clipboard.image = RgbaImage{40, 30, Bytes(40 * 30 * 4, 9)};
    // Polls until the window exists and meets the condition, for at least five seconds. A label
    // without a window counts as "not yet", so this also waits for a pin to be created.
    auto until = [&](const std::string& label, auto&& holds) {
        for (int i = 0; i < 2500; ++i) {
            if (auto w = host->window(label); w && holds(*w)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    keys->press(Hotkey{0, "F3"});
    ASSERT_TRUE(until("pin-0", [](const auto& w) { return w.visible && w.size == Size{40, 30}; }));
    keys->press(Hotkey{kModifierShift, "F3"});
    EXPECT_TRUE(until("pin-0", [](const auto& w) { return !w.visible; }));
    // The hotkey hid the pin and the tray entry brings it back, so both work on the same state.
    // Each step waits for its result before the next toggle, or two toggles could cancel out
    // unseen.
    tray->choose("toggle_hide");
    EXPECT_TRUE(until("pin-0", [](const auto& w) { return w.visible; }));
    keys->press(Hotkey{kModifierAlt, "F3"});
    EXPECT_TRUE(until("pin-0", [](const auto& w) { return w.ignore_mouse; }));
    tray->choose("toggle_click_through");
    EXPECT_TRUE(until("pin-0", [](const auto& w) { return !w.ignore_mouse; }));
    // The command line reaches the same actions, for desktops where the user binds keys to it.
    ASSERT_TRUE(app.handle_instance_request("toggle_hide"));
    EXPECT_TRUE(until("pin-0", [](const auto& w) { return !w.visible; }));
    ASSERT_TRUE(app.handle_instance_request("toggle_hide"));
    EXPECT_TRUE(until("pin-0", [](const auto& w) { return w.visible; }));
    ASSERT_TRUE(app.handle_instance_request("toggle_click_through"));
    EXPECT_TRUE(until("pin-0", [](const auto& w) { return w.ignore_mouse; }));
    ASSERT_TRUE(app.handle_instance_request("toggle_click_through"));
    EXPECT_TRUE(until("pin-0", [](const auto& w) { return !w.ignore_mouse; }));

    ASSERT_EQ(app.commands().run({"close_pin", "pin-0", Json::object()}).kind, Answer::Kind::json);
    // The closed pin returns under a new label, pin-1, since labels are counted on and not reused.
    tray->choose("restore");
    EXPECT_TRUE(until("pin-1", [](const auto& w) { return w.visible && w.size == Size{40, 30}; }));
    // An entry id that is not known is ignored; the check of the diagnostic lines at the end shows
    // that it left no message either.
    tray->choose("no-such-entry");
    // With an empty clipboard, paste falls back to restoring. pin-1 is closed first so that there
    // is a last closed pin to bring back.
    clipboard.image.reset();
    ASSERT_EQ(app.commands().run({"close_pin", "pin-1", Json::object()}).kind, Answer::Kind::json);
    tray->choose("paste");
    EXPECT_TRUE(until("pin-2", [](const auto& w) { return w.visible; })) << "nothing to paste: the last closed pin";
    // Another size than before, 20 × 10, so pin-3 can only come from the new clipboard image and
    // not from a restored pin.
    clipboard.image = RgbaImage{20, 10, Bytes(20 * 10 * 4, 3)};
    ASSERT_TRUE(app.handle_instance_request("paste"));
    EXPECT_TRUE(until("pin-3", [](const auto& w) { return w.visible && w.size == Size{20, 10}; }));
    EXPECT_EQ(diagnostics.snapshot(), std::vector<std::string>{"screen recording permission: true"});
}

TEST_F(AppFixture, PinsWorkWithoutAClipboardOrAPointer) {
    // Both are removed before the App is built, as on a platform that offers neither service.
    platform.clipboard.reset();
    platform.input.reset();
    App app(platform);
    DiagnosticLines diagnostics;
    app.run();
    EXPECT_EQ(app.commands().run({"paste", "", Json::object()}).error, "클립보드를 쓸 수 없습니다");
    ASSERT_TRUE(host->create_window("pin-4", "", WindowAttributes{}));
    ASSERT_TRUE(host->set_size("pin-4", {100, 50}));
    // Zooming at the cursor without a pointer still has to scale the window: 100 × 50 with factor
    // 2 becomes 200 × 100.
    Answer zoomed = app.commands().run({"pin_zoom", "pin-4", Json{{"factor", 2}, {"atCursor", true}}});
    ASSERT_EQ(zoomed.kind, Answer::Kind::json) << zoomed.error;
    EXPECT_EQ(host->window("pin-4")->size, (Size{200, 100}));
    // A pin may call pin_zoom but not toggle_hide, so being one of the app's windows is not enough
    // for every command.
    Answer refused = app.commands().run({"toggle_hide", "pin-4", Json::object()});
    EXPECT_EQ(refused.error, "이 창에서는 명령을 쓸 수 없습니다");
}

TEST_F(AppFixture, LostPagesEndTheCaptureBringBackAnEditedPinAndSayItOnce) {
    App app(platform);
    app.run();
    // Created after run(), so the permission line from start-up is not among the collected lines.
    DiagnosticLines diagnostics;
    ASSERT_TRUE(host->create_window("pin-0", "view=pin&label=pin-0", WindowAttributes{}));
    (void)app.capture().state().editing_pin.with([](auto& pin) { pin = "pin-0"; });
    // The session is set up by hand: a hidden pin marked as being edited, the capturing flag and a
    // visible overlay. That gives exactly the state the loss has to undo, with no capture thread
    // running.
    app.capture().state().capturing = true;
    ASSERT_TRUE(host->show("overlay-0"));

    host->pages_lost("the web process crashed");
    EXPECT_FALSE(app.capture().capturing());
    EXPECT_TRUE(host->window("pin-0")->visible);
    EXPECT_FALSE(host->window("overlay-0")->visible);
    // While idle there is no session to end: only the line.
    host->pages_lost("the web process ran out of memory");
    EXPECT_TRUE(host->window("pin-0")->visible);
    EXPECT_EQ(diagnostics.lines, (std::vector<std::string>{
                                     "web pages lost (the web process crashed); reloading them",
                                     "web pages lost (the web process ran out of memory); reloading them"}));
}

// The pointer, whose wheel holds the scroll runner until the test lets it go.
struct HeldWheel final : Input {
    Result<Point> cursor_position() override { return Point{5, 5}; }
    Status set_cursor_position(Point) override { return {}; }
    Status wheel(int) override {
        // Blocks the scroll runner inside its wheel call until the test opens the gate, so the
        // quit can be sent while a scroll capture is certain to be running.
        gate.pass();
        return {};
    }
    Gate gate;
};

TEST_F(TrayAppFixture, EveryQuitWaitsForARunningScrollCaptureToEnd) {
    static_cast<FakeScreenGrab&>(*platform.screen_grab).monitor_list = {{0, 0, 1920, 1080, 1.0f}};
    // One way to quit, and whether it must leave a restart request behind.
    struct Way {
        const char* name;
        std::function<void(App&)> quit;
        bool restart;
    };
    for (const auto& way : {
             Way{"quit request", [](App& app) { EXPECT_TRUE(app.handle_instance_request("quit")); }, false},
             Way{"tray quit", [this](App&) { tray->choose("quit"); }, false},
             Way{"tray restart", [this](App&) { tray->choose("restart"); }, true},
         }) {
        SCOPED_TRACE(way.name);
        // Each round gets its own wheel and gate, put into the platform before the App is built.
        // The reference stays valid after the move, until the next round replaces the input.
        auto wheel = std::make_unique<HeldWheel>();
        HeldWheel& held = *wheel;
        platform.input = std::move(wheel);
        host->quit_called = false;
        {
            auto app = std::make_unique<App>(platform);
            DiagnosticLines diagnostics;
            app->run();
            ASSERT_TRUE(app->handle_instance_request("capture"));
            // Wait until the capture has opened before selecting a region in it, as a scroll
            // capture starts from overlay-0.
            for (int i = 0; i < 2500 && host->event_count() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Answer started = app->commands().run(
                {"start_scroll_capture", "overlay-0", Json{{"x", 100}, {"y", 100}, {"w", 400}, {"h", 300}}});
            ASSERT_EQ(started.kind, Answer::Kind::json) << started.error;
            // From here the runner is known to stand inside wheel(), so the quit below cannot slip
            // in before it starts or after it ends.
            ASSERT_TRUE(held.gate.wait_reached());

            way.quit(*app);
            EXPECT_FALSE(host->quit_called) << "the runner still turns the wheel";
            // The restart wish is recorded at once although the quit itself is put off. It has to
            // be read before the App is destroyed.
            EXPECT_EQ(app->restart_requested(), way.restart);
            // The gate must open before the App is destroyed, since joining a runner that is still
            // held would never return.
            held.gate.open();
            app.reset();  // joins the runner
        }
        EXPECT_TRUE(host->quit_called);
        EXPECT_FALSE(host->has_window("scroll-ctl"));
        // The host is shared by all rounds. An old start event would end the next round's polling
        // too early, and old windows would still be there for the next App.
        host->events.clear();
        for (const std::string& label : host->list_windows()) host->destroy(label);
    }
}

TEST(BackgroundJobs, FailuresWriteTheirLineAfterTheCleanUp) {
    struct Case {
        JobKind kind;
        const char* line;
    };
    // The job kind alone picks the prefix of the line; the error text after it is the same in all
    // three cases.
    for (auto [kind, line] : {Case{JobKind::capture, "capture failed: 모니터를 찾지 못했습니다"},
                              Case{JobKind::pin_edit, "edit failed: 모니터를 찾지 못했습니다"},
                              Case{JobKind::pin_action, "고정 동작 실패: 모니터를 찾지 못했습니다"}}) {
        DiagnosticLines diagnostics;
        std::atomic<bool> cleaned{false};
        bool cleaned_before_line = false;
        // Installed after DiagnosticLines, so that this sink receives the line. It notes whether
        // the clean-up had already run and then stores the line where wait_for looks for it.
        set_diagnostic_sink([&](std::string_view text) {
            cleaned_before_line = cleaned.load();
            std::lock_guard<std::mutex> held(diagnostics.mutex);
            diagnostics.lines.emplace_back(text);
            diagnostics.arrived.notify_all();
        });
        run_background_job(
            kind, []() -> Status { return fail("모니터를 찾지 못했습니다"); }, [&] { cleaned = true; });
        // The flag is set before the line is stored, so it holds its final value once wait_for
        // returns with that line.
        EXPECT_EQ(diagnostics.wait_for(1), std::vector<std::string>{line});
        EXPECT_TRUE(cleaned_before_line);
    }
}

TEST(BackgroundJobs, SuccessIsSilentAndAnExceptionIsAFailure) {
    DiagnosticLines diagnostics;
    std::promise<void> ran;
    run_background_job(JobKind::capture, [&]() -> Status {
        ran.set_value();
        return {};
    });
    // Makes sure that the successful job has really run before the failing one starts. A line
    // written for it would be a wrong one in the check below.
    ran.get_future().wait();
    // An exception that leaves the job is caught and its text takes the place of a returned error,
    // so it does not end the process.
    run_background_job(JobKind::pin_action, []() -> Status { throw std::runtime_error("poisoned lock: another task failed inside"); });
    EXPECT_EQ(diagnostics.wait_for(1),
              std::vector<std::string>{"고정 동작 실패: poisoned lock: another task failed inside"});
}

}  // namespace
}  // namespace veltrox
