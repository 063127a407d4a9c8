#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "child_modes.h"
#include "child_process.h"
#include "test_window.h"
#include "windows/wide_text.h"
#include "windows/win32_window_list.h"

namespace veltrox {
namespace {

// The test program again as a child that shows its windows until its input closes.
class ChildWithWindows : public ChildProcess {
public:
    ChildWithWindows() : ChildProcess(widen(kChildWindows)), ready_(read_line() == "ready") {}
    bool ready() const { return ready_; }

private:
    bool ready_;
};

// The child's windows are 301 to 307 pixels wide; ours is 308.
std::vector<uint32_t> test_widths(const std::vector<Rect>& windows) {
    std::vector<uint32_t> widths;
    for (const Rect& r : windows) {
        if (r.w >= 301 && r.w <= 308) widths.push_back(r.w);
    }
    return widths;
}

TEST(Win32WindowList, KeepsOtherProgramsVisibleWindowsFrontMostFirst) {
    // Right minus left gives the width: 808 - 500 = 308.
    TestWindow ours({500, 500, 808, 701}, {}, WS_POPUP | WS_VISIBLE, 0, L"our own");
    ChildWithWindows child;
    ASSERT_TRUE(child.ready());
    Win32WindowList list;
    const std::vector<Rect> windows = list.visible_windows();
    // Hidden (302), a tool window without a title (303), minimised (305), a "Button" (306) and our
    // own (308) are left out; the rest come front-most first.
    EXPECT_EQ(test_widths(windows), (std::vector<uint32_t>{307, 304, 301}));
    for (const Rect& r : windows) {
        if (r.w == 301) {
            // Checks position as well as size. The width comparison above already ensures that a
            // 301 window is present, so this branch does run when that passes.
            EXPECT_EQ(r, (Rect{341, 210, 301, 201}));
        }
    }
}

}  // namespace
}  // namespace veltrox
