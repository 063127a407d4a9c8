#include "launch/run_veltrox_windows.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "core/app.h"
#include "core/diagnostics.h"
#include "launch/app_lifetime.h"
#include "launch/instance_client.h"
#include "windows/named_pipe_instance_channel.h"
#include "windows/own_executable.h"
#include "windows/webview2_loader.h"
#include "windows/wide_text.h"
#include "windows/win32_error_text.h"
#include "windows/win32_platform.h"
#include "windows/win32_process_runner.h"

namespace veltrox {

namespace {

// Started from the desktop the program has no console: the box is what the user sees.
void report_fatal(const std::string& text) {
    std::cerr << text << std::endl;
    MessageBoxW(nullptr, widen(text).c_str(), L"veltrox", MB_OK | MB_ICONERROR);
}

// A fresh process of this executable with no arguments; it inherits none of our handles.
int start_fresh_instance() {
    const std::filesystem::path exe = own_executable();
    std::wstring line = command_line(exe, {});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        diagnostic("restart failed: " + win32_error_text());
        return 1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

int run_app(std::unique_ptr<InstanceChannel> channel) {
    Win32UiThread ui;
    Platform platform = make_windows_platform(ui, std::move(channel));
    App app(platform);
    serve_and_run(app, platform, start_fresh_instance);
}

}  // namespace

int run_veltrox(int argc, char** argv) {
    try {
        if (auto client_exit = run_instance_client(argc, argv)) return *client_exit;
        auto channel = std::make_unique<NamedPipeInstanceChannel>();
        auto claimed = channel->claim();
        if (!claimed) {
            report_fatal("veltrox: " + claimed.error());
            return 1;
        }
        if (!*claimed) {
            std::cerr << "veltrox is already running\n";
            return 0;
        }
        if (auto runtime = webview2_runtime_check(); !runtime) {
            report_fatal(runtime.error());
            return 1;
        }
        return run_app(std::move(channel));
    } catch (const std::exception& error) {
        report_fatal(std::string("veltrox: ") + error.what());
        return 1;
    }
}

}  // namespace veltrox
