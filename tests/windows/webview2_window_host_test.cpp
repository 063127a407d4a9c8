#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "core/window_presets.h"
#include "windows/webview2_loader.h"
#include "windows/webview2_window_host.h"
#include "windows/win32_ui_thread.h"

namespace veltrox {
namespace {

bool says_webview2_is_missing(const std::string& text) {
    return text.starts_with(kWebView2LoaderMissingText) || text.starts_with(kWebView2RuntimeMissingText);
}

// Under Wine there is no runtime: the host must still come up, run its loop and say why it has no windows.
TEST(WebView2LoaderMissing, TheHostRunsItsLoopAndRefusesWindowsWithTheMessage) {
    Win32UiThread ui;
    WebView2WindowHost host(ui);
    auto made = host.create_window("main", "", main_window_attributes());
    ASSERT_FALSE(made);
    EXPECT_TRUE(says_webview2_is_missing(made.error())) << made.error();
    EXPECT_FALSE(host.has_window("main"));
    EXPECT_TRUE(host.list_windows().empty());
    auto monitors = host.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    EXPECT_EQ(static_cast<int>(monitors->size()), GetSystemMetrics(SM_CMONITORS));

    std::string from_other_thread;
    std::thread other([&] {
        auto shown = host.show("pin-1");
        from_other_thread = shown ? "" : shown.error();
        host.emit("capture:end", nullptr);
        host.post([&] { host.quit(5); });
    });
    EXPECT_EQ(host.run(), 5);
    other.join();
    EXPECT_EQ(from_other_thread, "창을 찾을 수 없습니다: pin-1");
}

}  // namespace
}  // namespace veltrox
