#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "windows/win32_ui_thread.h"

namespace veltrox {
namespace {

// Work asked from other threads runs on the loop's thread, in order, and the loop ends with the code
// given to quit; a post from the loop's own thread runs after the job that posted it, never inside it.
TEST(Win32UiThread, WorkFromAnyThreadRunsOnTheLoopInOrder) {
    Win32UiThread ui;
    const DWORD loop_thread = GetCurrentThreadId();
    std::vector<int> order;
    std::thread asker([&] {
        for (int i = 0; i < 50; ++i) {
            const DWORD ran_on = ui.call([&] {
                order.push_back(i);
                return GetCurrentThreadId();
            });
            EXPECT_EQ(ran_on, loop_thread);
        }
        ui.call([&] {
            ui.post([&] { order.push_back(-2); });
            order.push_back(-1);
        });
        ui.post([&] { ui.quit(7); });
    });
    EXPECT_EQ(ui.run(), 7);
    asker.join();
    ASSERT_EQ(order.size(), 52u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(order[50], -1);
    EXPECT_EQ(order[51], -2);
}

}  // namespace
}  // namespace veltrox
