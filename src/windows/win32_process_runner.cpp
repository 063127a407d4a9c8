#include "windows/win32_process_runner.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "windows/wide_text.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

void close_handle(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

void close_pipe(Pipe& pipe) {
    close_handle(pipe.read);
    close_handle(pipe.write);
}

// Only the child's end may be inherited; ours would keep its streams open forever.
DWORD open_pipe(Pipe& pipe, bool child_reads) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(&pipe.read, &pipe.write, &inheritable, 0)) return GetLastError();
    if (!SetHandleInformation(child_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0)) {
        const DWORD error = GetLastError();
        close_pipe(pipe);
        return error;
    }
    return ERROR_SUCCESS;
}

// One argument as the C runtime and CommandLineToArgvW read it back: quotes around anything with
// blanks or quotes, a backslash before each quote, and backslashes doubled only before a quote.
void append_quoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring variable_name(const std::wstring& entry) {
    // Entries such as "=C:=C:\dir" start with the separator; their name runs to the second one.
    return entry.substr(0, entry.find(L'=', 1));
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// This process's environment and then every default it does not set already, as the sorted,
// double-terminated block CreateProcessW takes.
std::wstring child_environment(const std::vector<std::pair<std::string, std::string>>& defaults) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) entries.emplace_back(entry);
        FreeEnvironmentStringsW(block);
    }
    const size_t inherited = entries.size();
    for (const auto& [name, value] : defaults) {
        const std::wstring wide_name = widen(name);
        const bool set = std::any_of(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(inherited),
                                     [&](const std::wstring& entry) { return same_name(variable_name(entry), wide_name); });
        if (!set) entries.push_back(wide_name + L"=" + widen(value));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring x = variable_name(a), y = variable_name(b);
        return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) ==
               CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// Feeds the child's standard input and closes it; a child that stops reading ends the write.
void feed_input(HANDLE pipe, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(pipe, bytes.data() + done, chunk, &written, nullptr)) break;
        done += written;
    }
    CloseHandle(pipe);
}

void read_all(HANDLE pipe, std::string& sink) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
    CloseHandle(pipe);
}

// A job that kills what is still in it when its handle closes; null if the system gives none.
HANDLE make_kill_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Waits until all of `handles` are signalled or the deadline passes; false at the deadline.
bool wait_all(const std::vector<HANDLE>& handles, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const DWORD wait_ms = left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
        const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, wait_ms);
        if (waited == WAIT_TIMEOUT) return false;
        if (waited < WAIT_OBJECT_0 + handles.size()) return true;
        if (waited == WAIT_FAILED) return false;
    }
}

// Starts the child with exactly its three pipe ends inherited, so a child that another thread starts
// at the same moment never holds them; ERROR_SUCCESS or the error.
DWORD spawn(PROCESS_INFORMATION& process, const std::filesystem::path& program, std::wstring line,
            std::wstring environment, const Pipe& in, const Pipe& out, const Pipe& err) {
    HANDLE inherited[] = {in.read, out.write, err.write};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return GetLastError();
    DWORD error = ERROR_SUCCESS;
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        error = GetLastError();
    } else {
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = in.read;
        startup.StartupInfo.hStdOutput = out.write;
        startup.StartupInfo.hStdError = err.write;
        // The program is named outright, so the system never searches for it.
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                            CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                                CREATE_SUSPENDED,
                            environment.data(), nullptr, &startup.StartupInfo, &process))
            error = GetLastError();
    }
    DeleteProcThreadAttributeList(attributes);
    return error;
}

}  // namespace

std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
    // The program's name is read up to the closing quote with no escapes; a path holds no quote.
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const std::string& arg : args) {
        line += L' ';
        append_quoted(line, widen(arg));
    }
    return line;
}

std::optional<std::string> Win32ProcessRunner::environment_variable(const std::string& name) {
    const std::wstring wide_name = widen(name);
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(size);
    return narrow(value);
}

bool Win32ProcessRunner::is_regular_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

ProcessRun Win32ProcessRunner::run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::string& stdin_bytes,
                                   const std::vector<std::pair<std::string, std::string>>& environment_defaults,
                                   std::chrono::milliseconds time_limit) {
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    ProcessRun result;
    Pipe in, out, err;
    if (const DWORD error = open_pipe(in, true); error != ERROR_SUCCESS) {
        result.failure = ProcessRun::Failure::no_input;
        result.failure_text = win32_error_text(error);
        return result;
    }
    DWORD error = open_pipe(out, false);
    if (error == ERROR_SUCCESS) error = open_pipe(err, false);
    PROCESS_INFORMATION process{};
    if (error == ERROR_SUCCESS)
        error = spawn(process, program, command_line(program, args), child_environment(environment_defaults), in, out, err);
    // The child has its own copies now; ours would keep its streams from ever ending.
    close_handle(in.read);
    close_handle(out.write);
    close_handle(err.write);
    if (error != ERROR_SUCCESS) {
        close_pipe(in);
        close_pipe(out);
        close_pipe(err);
        result.failure = ProcessRun::Failure::not_started;
        result.failure_text = win32_error_text(error);
        return result;
    }
    // Started suspended, so nothing it starts can escape the job before it is in it.
    HANDLE job = make_kill_job();
    if (job && !AssignProcessToJobObject(job, process.hProcess)) close_handle(job);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    // Both streams are read at once, so neither can fill up and stall the child; each reader says when
    // its stream has ended, so the wait below covers processes the child left holding them.
    HANDLE out_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE err_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto reader = [](HANDLE pipe, std::string& sink, HANDLE done) {
        read_all(pipe, sink);
        SetEvent(done);
    };
    std::thread writer, out_reader, err_reader;
    bool threads_started = out_done && err_done;
    if (threads_started) {
        try {
            writer = std::thread(feed_input, in.write, std::cref(stdin_bytes));
            in.write = nullptr;
            out_reader = std::thread(reader, out.read, std::ref(result.out), out_done);
            out.read = nullptr;
            err_reader = std::thread(reader, err.read, std::ref(result.err), err_done);
            err.read = nullptr;
        } catch (const std::system_error&) {
            threads_started = false;
        }
    }
    bool finished = threads_started && wait_all({process.hProcess, out_done, err_done}, deadline);
    if (!finished) {
        if (job) TerminateJobObject(job, 1);
        TerminateProcess(process.hProcess, 1);
    }
    // With the job gone its processes are too, so every stream ends and every thread returns.
    close_handle(job);
    close_pipe(in);
    if (writer.joinable()) writer.join();
    if (out_reader.joinable()) out_reader.join();
    if (err_reader.joinable()) err_reader.join();
    close_pipe(out);
    close_pipe(err);
    DWORD code = 0;
    if (!threads_started) {
        result.failure = ProcessRun::Failure::wait_failed;
        result.failure_text = win32_error_text();
    } else if (!finished) {
        result.failure = ProcessRun::Failure::timed_out;
    } else if (!GetExitCodeProcess(process.hProcess, &code)) {
        result.failure = ProcessRun::Failure::wait_failed;
        result.failure_text = win32_error_text();
    } else {
        result.exit_code = static_cast<int>(code);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    if (out_done) CloseHandle(out_done);
    if (err_done) CloseHandle(err_done);
    return result;
}

}  // namespace veltrox
