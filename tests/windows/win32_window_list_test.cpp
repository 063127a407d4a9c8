/*
 * Checks which windows the list reports and in what order, using a second copy of the test program
 * as the other program. Widths identify the windows, since the desktop may hold unrelated ones.
 * The child reports through one pipe once its windows are up, and closing the other pipe ends it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "child_modes.h"
#include "test_window.h"
#include "windows/win32_window_list.h"

namespace veltrox {
namespace {

// The test program again as a child that shows its windows until its input closes.
class ChildWithWindows {
public:
    ChildWithWindows() {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        CreatePipe(&child_in, &to_child_, &inheritable, 0);
        CreatePipe(&from_child_, &child_out, &inheritable, 0);
        // The child must not inherit the parent's pipe ends. If it held a copy of the write end of
        // its own input, closing to_child_ would never give it end of input.
        SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(program) + L"\" --child-windows";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        started_ = CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_);
        // With the parent's copy of child_out closed, a child that dies early makes the read below
        // fail instead of wait forever.
        CloseHandle(child_in);
        CloseHandle(child_out);
        char ready[6] = {};
        DWORD n = 0;
        // Blocks until the child writes. If it never started or wrote nothing, n stays 0 and
        // ready() is false.
        if (started_) ReadFile(from_child_, ready, sizeof ready, &n, nullptr);
        ready_ = n == 6;
    }
    ~ChildWithWindows() {
        // Closing the input comes first because it is the child's signal to leave; the wait after
        // it would otherwise run its full ten seconds.
        CloseHandle(to_child_);
        if (started_) {
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        CloseHandle(from_child_);
    }
    bool ready() const { return ready_; }

private:
    HANDLE to_child_ = nullptr;
    HANDLE from_child_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    bool ready_ = false;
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
