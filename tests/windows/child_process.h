#pragma once
#include <windows.h>

#include <string>

#include "windows/win32_handle.h"

namespace veltrox {

// The test program again in one of its child modes, with its standard input and output ours;
// the modes end once their input closes.
class ChildProcess {
public:
    explicit ChildProcess(const std::wstring& arguments) {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        CreatePipe(&child_in, to_child_.out(), &inheritable, 0);
        CreatePipe(from_child_.out(), &child_out, &inheritable, 0);
        SetHandleInformation(to_child_.get(), HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(from_child_.get(), HANDLE_FLAG_INHERIT, 0);
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(program) + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION process{};
        if (CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            process_ = OwnedHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        CloseHandle(child_in);
        CloseHandle(child_out);
    }
    ~ChildProcess() { end(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // What it writes up to the next line break; empty when it wrote nothing before it ended.
    std::string read_line() {
        std::string line;
        char c = 0;
        DWORD n = 0;
        while (process_ && ReadFile(from_child_.get(), &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
        return line;
    }
    DWORD process_id() const { return GetProcessId(process_.get()); }
    // Its input closes, so it ends: its exit code, or 255 when it did not end within ten seconds.
    DWORD end() {
        to_child_.reset();
        DWORD code = 255;
        if (process_ && WaitForSingleObject(process_.get(), 10000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.get(), &code);
        process_.reset();
        return code;
    }

private:
    OwnedHandle to_child_;
    OwnedHandle from_child_;
    OwnedHandle process_;
};

}  // namespace veltrox
