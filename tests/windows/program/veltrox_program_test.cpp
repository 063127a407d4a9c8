#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../test_window.h"
#include "windows/named_pipe_instance_channel.h"
#include "windows/resource_ids.h"
#include "windows/webview2_loader.h"
#include "windows/wide_text.h"
#include "windows/win32_process_runner.h"

namespace veltrox {
namespace {

// The program under test: the unpacked package's when VELTROX_PROGRAM names it, else the build's.
std::filesystem::path program() {
    wchar_t named[MAX_PATH];
    if (DWORD length = GetEnvironmentVariableW(L"VELTROX_PROGRAM", named, MAX_PATH); length && length < MAX_PATH)
        return named;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / L"veltrox.exe";
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

Pipe inheritable_pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Pipe pipe;
    CreatePipe(&pipe.read, &pipe.write, &inherit, 0);
    SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// Everything up to the end of the stream, on a thread of its own so the child never blocks on a full pipe.
std::thread drain(HANDLE stream, std::string& into) {
    return std::thread([stream, &into] {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(stream, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
        CloseHandle(stream);
    });
}

std::string last_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.substr(text.find_last_of('\n') + 1);
}

struct MessageBoxSeen {
    std::string caption;
    std::string text;
};

// A message box of the process, as the dialog class the system makes it with.
HWND find_message_box(DWORD process_id) {
    struct Search {
        DWORD process_id;
        HWND found = nullptr;
    } search{process_id};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* search = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t class_name[16] = {};
            GetClassNameW(window, class_name, 16);
            if (owner != search->process_id || std::wstring(class_name) != L"#32770" || !IsWindowVisible(window))
                return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string window_text(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return narrow(text);
}

struct ProgramRun {
    DWORD exit_code = STILL_ACTIVE;
    std::string out;
    std::string err;
    std::optional<MessageBoxSeen> box;
};

// Runs the program to its end. A message box it shows is read and answered with its OK button,
// as a user would, so the program goes on.
ProgramRun run_program(const std::vector<std::string>& args) {
    ProgramRun run;
    Pipe out = inheritable_pipe(), err = inheritable_pipe();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    std::wstring line = command_line(program(), args);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(program().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(out.write);
    CloseHandle(err.write);
    std::thread out_reader = drain(out.read, run.out), err_reader = drain(err.read, run.err);
    if (started) {
        CloseHandle(process.hThread);
        pump_until([&] {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) return true;
            if (HWND box = run.box ? nullptr : find_message_box(process.dwProcessId)) {
                run.box = MessageBoxSeen{window_text(box), window_text(GetDlgItem(box, 0xFFFF))};
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
            return false;
        });
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.exit_code);
        CloseHandle(process.hProcess);
    }
    out_reader.join();
    err_reader.join();
    return run;
}

std::string resource_bytes(HMODULE module, const wchar_t* type, int id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(bytes, SizeofResource(module, found));
}

// What the tray and the windows take from the program file: the icon at each size they ask for,
// and the manifest that makes every coordinate a physical pixel.
TEST(VeltroxProgram, CarriesItsIconAtEverySizeAndItsManifest) {
    HMODULE file = LoadLibraryExW(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(file, nullptr) << program().string();
    // The icon group: a 6-byte header, then 14 bytes per image, whose first byte is its width (0 for 256).
    const std::string group = resource_bytes(file, MAKEINTRESOURCEW(14), VELTROX_APP_ICON);
    ASSERT_GE(group.size(), 6u);
    std::set<int> widths;
    for (size_t at = 6; at + 14 <= group.size(); at += 14) {
        const int width = static_cast<unsigned char>(group[at]);
        widths.insert(width == 0 ? 256 : width);
    }
    EXPECT_EQ(widths, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
    for (int size : {16, 32, 256}) {
        HICON icon = static_cast<HICON>(LoadImageW(file, MAKEINTRESOURCEW(VELTROX_APP_ICON), IMAGE_ICON, size, size, 0));
        EXPECT_NE(icon, nullptr) << size;
        if (icon) DestroyIcon(icon);
    }
    const std::string manifest = resource_bytes(file, MAKEINTRESOURCEW(24), VELTROX_MANIFEST);
    EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    FreeLibrary(file);
}

// The DLLs the program file names in its import table, lower case.
std::set<std::string> imported_dlls(HMODULE file) {
    // A file loaded as data is marked in the handle's low bits; the image itself starts at the rest.
    const auto* base = reinterpret_cast<const BYTE*>(reinterpret_cast<uintptr_t>(file) & ~uintptr_t{3});
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::set<std::string> names;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         imports.VirtualAddress && entry->Name; ++entry) {
        std::string name(reinterpret_cast<const char*>(base + entry->Name));
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        names.insert(name);
    }
    return names;
}

// Under Wine every one of its own DLLs is there, so only the import table shows one a user's Windows lacks.
TEST(VeltroxProgram, NeedsNoDllButTheSystemsOwn) {
    HMODULE file = LoadLibraryExW(program().c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr) << program().string();
    const std::set<std::string> system = {"advapi32.dll", "comctl32.dll", "dwmapi.dll",  "gdi32.dll",
                                          "kernel32.dll", "msvcrt.dll",   "ole32.dll",   "oleaut32.dll",
                                          "shcore.dll",   "shell32.dll",  "shlwapi.dll", "user32.dll",
                                          "uxtheme.dll",  "version.dll"};
    const std::set<std::string> imported = imported_dlls(file);
    EXPECT_TRUE(imported.contains("kernel32.dll"));
    for (const std::string& name : imported) EXPECT_TRUE(system.contains(name)) << name << " is not part of Windows";
    FreeLibrary(file);
}

TEST(VeltroxProgram, WithoutTheWebViewRuntimeSaysWhyInABoxAndOnStandardErrorAndLeaves) {
    ASSERT_TRUE(std::filesystem::is_regular_file(program())) << program().string();
    const ProgramRun run = run_program({});
    ASSERT_NE(run.exit_code, STILL_ACTIVE);
    EXPECT_NE(run.exit_code, 99u) << "still running after ten seconds";
    EXPECT_NE(run.exit_code, 0u);
    // Wine has no runtime; the loader is there only where the package put it beside the program.
    const bool loader_beside = std::filesystem::is_regular_file(program().parent_path() / L"WebView2Loader.dll");
    const std::string why = loader_beside ? kWebView2RuntimeMissingText : kWebView2LoaderMissingText;
    ASSERT_TRUE(run.box.has_value()) << "no message box; standard error: " << run.err;
    EXPECT_EQ(run.box->caption, "veltrox");
    EXPECT_TRUE(run.box->text.starts_with(why)) << run.box->text;
    EXPECT_EQ(last_line(run.err), run.box->text);
}

TEST(VeltroxProgram, CommandLineRequestsAreAnsweredWithoutTheRuntimeOrABox) {
    struct Case {
        std::vector<std::string> args;
        DWORD exit_code;
        bool on_stdout;
        std::string starts_with;
    };
    const Case cases[] = {
        {{"--help"}, 0, true, "usage: veltrox [capture"},
        {{"not-a-request"}, 2, false, "usage: veltrox [capture"},
        {{"quit"}, 1, false, "veltrox: veltrox is not running"},
        {{"capture"}, 1, false, "veltrox: veltrox is not running"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_program(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << ": " << run.err;
        EXPECT_FALSE(run.box.has_value()) << c.args[0];
        EXPECT_TRUE((c.on_stdout ? run.out : run.err).starts_with(c.starts_with)) << c.args[0] << ": " << run.out << run.err;
    }
}

TEST(VeltroxProgram, ASecondStartLeavesTheRunningOneAloneWithoutABox) {
    NamedPipeInstanceChannel running;
    ASSERT_EQ(running.claim(), true);
    const ProgramRun run = run_program({});
    EXPECT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_FALSE(run.box.has_value());
    EXPECT_EQ(last_line(run.err), "veltrox is already running");
}

}  // namespace
}  // namespace veltrox
