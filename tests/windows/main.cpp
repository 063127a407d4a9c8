#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <memory>
#include <thread>
#include <vector>

#include "child_modes.h"
#include "test_window.h"
#include "windows/named_pipe_instance_channel.h"
#include "windows/wide_text.h"

namespace veltrox {

// The windows the window-list test looks for, in another process than the test's: each is told
// apart by its width.
int show_child_windows() {
    using Window = std::unique_ptr<TestWindow>;
    // Owns the windows until the message loop ends, since a TestWindow destroys its window when it
    // goes.
    std::vector<Window> windows;
    auto make = [&](int width, DWORD style, DWORD ex_style, const wchar_t* title, const wchar_t* class_name = nullptr) {
        // Position follows from width too: 301 gives left 341, top 210, right 642, bottom 411.
        const RECT where{40 + width, 60 + width / 2, 40 + width + width, 60 + width / 2 + 201};
        windows.push_back(std::make_unique<TestWindow>(where, std::vector<uint32_t>{}, style, ex_style, title, class_name));
    };
    make(301, WS_POPUP | WS_VISIBLE, 0, L"kept");
    make(302, WS_POPUP, 0, L"hidden");
    make(303, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, L"");
    make(304, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, L"tool with a title");
    make(305, WS_POPUP | WS_VISIBLE, 0, L"minimised");
    ShowWindow(windows.back()->handle(), SW_MINIMIZE);
    make(306, WS_POPUP | WS_VISIBLE, 0, L"a button", L"Button");
    // Made last, so it is placed above the topmost windows before it.
    make(307, WS_POPUP | WS_VISIBLE, 0, L"front");
    // This comes before the thread below starts, because pump_messages would take a WM_QUIT off
    // the queue without ending anything.
    pump_messages();
    const DWORD main_thread = GetCurrentThreadId();
    // ReadFile blocks, so standard input is watched on a thread of its own while this one serves
    // its windows. End of input or a read error posts the quit message.
    std::thread([main_thread] {
        char buffer[64];
        DWORD n = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {}
        PostThreadMessageW(main_thread, WM_QUIT, 0, 0);
    }).detach();
    DWORD written = 0;
    // The parent may look for the windows once it reads this line, so it is written after they all
    // exist.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

}  // namespace veltrox

namespace {

// WriteFile may take fewer bytes than offered, so the loop goes on from where it stopped; an error
// ends it silently.
void write_out(HANDLE stream, const std::string& bytes) {
    DWORD written = 0;
    for (size_t done = 0; done < bytes.size(); done += written) {
        if (!WriteFile(stream, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) return;
    }
}

// The test program started again as a child by the process-runner tests.
int run_child(const std::string& mode, int argc, wchar_t** argv) {
    if (mode == veltrox::kChildEchoArgs) {
        std::string out;
        for (int i = 0; i < argc; ++i) out += veltrox::narrow(argv[i]) + '\0';
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), out);
        return 0;
    }
    if (mode == veltrox::kChildCat) {
        // Standard error fills well past a pipe's buffer while standard input is still coming.
        write_out(GetStdHandle(STD_ERROR_HANDLE), std::string(1 << 20, 'e'));
        std::string in;
        char buffer[65536];
        DWORD n = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) in.append(buffer, n);
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), in);
        return veltrox::kChildCatExit;
    }
    if (mode == veltrox::kChildEnv && argc > 2) {
        wchar_t value[4096];
        const DWORD length = GetEnvironmentVariableW(argv[2], value, 4096);
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), length ? veltrox::narrow(std::wstring(value, length)) : "<unset>");
        return 0;
    }
    if (mode == veltrox::kChildWindows) return veltrox::show_child_windows();
    if (mode == veltrox::kChildClaim && argc > 2) {
        veltrox::NamedPipeInstanceChannel channel({.pipe_name = argv[2]});
        auto claimed = channel.claim();
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), !claimed ? claimed.error() + "\n" : *claimed ? "claimed\n" : "refused\n");
        char buffer[64];
        DWORD n = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {}
        return 0;
    }
    if (mode == veltrox::kChildPutDib) return veltrox::put_dib_on_clipboard();
    if (mode == veltrox::kChildHoldClipboard) return veltrox::hold_clipboard();
    if (mode == veltrox::kChildHang) {
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), std::to_string(GetCurrentProcessId()) + "\n");
        Sleep(INFINITE);
    }
    if (mode == veltrox::kChildLeaveHanging) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --child-hang";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return 3;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 0;
    }
    if (mode == veltrox::kChildHoldHotkey && argc > 3) {
        const bool held = RegisterHotKey(nullptr, 1, std::stoul(argv[2]), std::stoul(argv[3]));
        write_out(GetStdHandle(STD_OUTPUT_HANDLE), held ? "held\n" : "refused\n");
        char buffer[64];
        DWORD n = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {}
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // As the app's manifest makes it: monitors and windows in physical pixels.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    int wide_count = 0;
    // The arguments are read again as UTF-16, because argv arrives in the ANSI code page and could
    // lose characters.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
    if (wide_count > 1) {
        const std::string mode = veltrox::narrow(wide[1]);
        if (mode.starts_with("--child-")) return run_child(mode, wide_count, wide);
    }
    LocalFree(wide);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
