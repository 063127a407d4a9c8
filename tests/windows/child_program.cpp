#include "child_program.h"

#include <utility>

namespace veltrox {

ChildProgram::ChildProgram(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr;
    CreatePipe(&child_in, &to_child_, &inheritable, 0);
    CreatePipe(&from_child_, &child_out, &inheritable, 0);
    SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    started_ = CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_);
    CloseHandle(child_in);
    CloseHandle(child_out);
    char c = 0;
    DWORD n = 0;
    while (started_ && ReadFile(from_child_, &c, 1, &n, nullptr) && n == 1 && c != '\n') first_line_ += c;
}

std::optional<DWORD> ChildProgram::finish() {
    if (to_child_) CloseHandle(std::exchange(to_child_, nullptr));
    DWORD code = 0;
    if (!started_ || WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_.hProcess, &code))
        return std::nullopt;
    return code;
}

ChildProgram::~ChildProgram() {
    finish();
    if (started_) {
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    CloseHandle(from_child_);
}

}  // namespace veltrox
