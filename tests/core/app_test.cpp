#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "core/app.h"
#include "core/background_jobs.h"
#include "core/diagnostics.h"
#include "fakes/diagnostic_lines.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_folders.h"
#include "fakes/fake_window_host.h"
#include "fakes/temp_dir.h"

namespace veltrox {
namespace {

struct AppFixture : ::testing::Test {
    AppFixture() {
        auto fake = std::make_unique<FakeWindowHost>();
        host = fake.get();
        platform.window_host = std::move(fake);
        platform.screen_grab = std::make_unique<FakeScreenGrab>();
        platform.window_list = std::make_unique<FakeWindowList>();
        platform.input = std::make_unique<FakeInput>();
        auto folders = std::make_unique<FakeKnownFolders>();
        folders->config_folder = config.path();
        folders->pictures_folder = config.path() / "Pictures";
        platform.known_folders = std::move(folders);
        platform.clipboard = std::make_unique<FakeClipboard>();
        platform.dialogs = std::make_unique<FakeDialogs>();
    }
    TempDir config;
    Platform platform;
    FakeWindowHost* host;
};

TEST_F(AppFixture, StartUpCreatesTheSettingsWindowAndWritesThePermissionLine) {
    App app(platform);
    DiagnosticLines diagnostics;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(diagnostics.lines, std::vector<std::string>{"screen recording permission: true"});

    ASSERT_TRUE(host->windows.contains("main"));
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

TEST_F(AppFixture, WarmUpFailureIsOneLineAndStartUpGoesOn) {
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

    host->destroy("main");
    auto without_main = app.handle_instance_request("settings");
    EXPECT_TRUE(without_main) << "no settings window is not a failure";

    auto unknown = app.handle_instance_request("capturex now");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown request: capturex");

    ASSERT_TRUE(app.handle_instance_request("quit"));
    EXPECT_TRUE(host->quit_called);
    EXPECT_EQ(host->run_exit_code, 0);
}

TEST_F(AppFixture, PageEventsAreReBroadcastOnlyWhenAllowed) {
    App app(platform);
    ASSERT_TRUE(host->page_events("overlay-1", "capture:active", Json("overlay-1")));
    ASSERT_EQ(host->events.size(), 1u);
    EXPECT_EQ(host->events[0].first, "capture:active");
    EXPECT_EQ(host->events[0].second, "overlay-1");

    auto forged = host->page_events("overlay-1", "capture:start", nullptr);
    ASSERT_FALSE(forged);
    EXPECT_EQ(forged.error(), "페이지가 보낼 수 없는 이벤트입니다: capture:start");
    auto foreign = host->page_events("devtools", "capture:active", Json("x"));
    EXPECT_FALSE(foreign);
    EXPECT_EQ(host->events.size(), 1u);
}

TEST_F(AppFixture, CommandsComeOnlyFromTheAppsWindows) {
    App app(platform);
    app.commands().add("who", Exec::quick, [](const Call& call) { return Answer::value(call.label); });
    auto call_from = [&](std::string label) {
        std::promise<Answer> answer;
        host->commands({"who", std::move(label), Json::object()}, [&](Answer a) { answer.set_value(std::move(a)); });
        return answer.get_future().get();
    };
    EXPECT_EQ(call_from("pin-3").json, "pin-3");
    Answer foreign = call_from("popup");
    EXPECT_EQ(foreign.kind, Answer::Kind::error);
    EXPECT_EQ(foreign.error, "이 창에서는 명령을 쓸 수 없습니다");
}

TEST(BackgroundJobs, FailuresWriteTheirLineAfterTheCleanUp) {
    struct Case {
        JobKind kind;
        const char* line;
    };
    for (auto [kind, line] : {Case{JobKind::capture, "capture failed: 모니터를 찾지 못했습니다"},
                              Case{JobKind::pin_edit, "edit failed: 모니터를 찾지 못했습니다"},
                              Case{JobKind::pin_action, "고정 동작 실패: 모니터를 찾지 못했습니다"}}) {
        DiagnosticLines diagnostics;
        std::atomic<bool> cleaned{false};
        bool cleaned_before_line = false;
        set_diagnostic_sink([&](std::string_view text) {
            cleaned_before_line = cleaned.load();
            std::lock_guard<std::mutex> held(diagnostics.mutex);
            diagnostics.lines.emplace_back(text);
            diagnostics.arrived.notify_all();
        });
        run_background_job(
            kind, []() -> Status { return fail("모니터를 찾지 못했습니다"); }, [&] { cleaned = true; });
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
    ran.get_future().wait();
    run_background_job(JobKind::pin_action, []() -> Status { throw std::runtime_error("poisoned lock: another task failed inside"); });
    EXPECT_EQ(diagnostics.wait_for(1),
              std::vector<std::string>{"고정 동작 실패: poisoned lock: another task failed inside"});
}

}  // namespace
}  // namespace veltrox
