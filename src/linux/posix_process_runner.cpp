#include "linux/posix_process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "linux/errno_text.h"

extern char** environ;

namespace veltrox {

namespace {

// Both ends close on exec, so a child started at the same time by another thread never holds
// our end of a pipe (a held stdin end would keep the program waiting for input forever).
struct Pipe {
    int read = -1;
    int write = -1;
};

int open_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe = {fds[0], fds[1]};
    return 0;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void close_pipe(Pipe& pipe) {
    close_fd(pipe.read);
    close_fd(pipe.write);
}

bool has_variable(char** environment, const std::string& name) {
    for (char** entry = environment; *entry; ++entry) {
        if (std::strncmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=') return true;
    }
    return false;
}

// This process's environment and then every default it does not set already.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& defaults) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    for (const auto& [name, value] : defaults) {
        if (!has_variable(environ, name)) entries.push_back(name + "=" + value);
    }
    return entries;
}

std::vector<char*> null_terminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// SIGPIPE from a write to a child that stopped reading is held back on this thread for one run and
// then taken away, so it never ends the process whatever disposition the process has.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool was_pending_ = false;
};

bool has_exited(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie, so its process group cannot be reused before it is killed.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// How often a child that closed its output streams is checked for its end.
constexpr std::chrono::milliseconds kExitCheck{10};

enum class Exchange { finished, timed_out, poll_failed };

// Writes the input and reads both outputs as they come, so neither side can stall the other, until the
// child has ended with both outputs closed or the time is up.
Exchange exchange(pid_t pid, int& in_fd, int& out_fd, int& err_fd, std::string_view input, std::string& out,
                  std::string& err, std::chrono::steady_clock::time_point deadline) {
    std::array<std::string*, 2> sinks{&out, &err};
    std::array<int*, 3> fds{&in_fd, &out_fd, &err_fd};
    size_t written = 0;
    if (input.empty()) close_fd(in_fd);
    char buffer[65536];
    for (;;) {
        const bool outputs_open = out_fd >= 0 || err_fd >= 0;
        if (!outputs_open && has_exited(pid)) return Exchange::finished;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Exchange::timed_out;
        const auto wait = outputs_open ? left : std::min(left, kExitCheck);
        std::array<pollfd, 3> polled{{{in_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
        if (::poll(polled.data(), polled.size(), static_cast<int>(wait.count())) < 0) {
            if (errno == EINTR) continue;
            return Exchange::poll_failed;
        }
        if (polled[0].revents != 0) {
            const size_t size = std::min(input.size() - written, sizeof buffer);
            const ssize_t n = ::write(in_fd, input.data() + written, size);
            // A child that stops reading ends its input here; what it makes of that is its own result.
            if (n > 0) written += static_cast<size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) close_fd(in_fd);
        }
        for (size_t i = 1; i < polled.size(); ++i) {
            if (polled[i].revents == 0) continue;
            const ssize_t n = ::read(*fds[i], buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                close_fd(*fds[i]);  // poll skips negative descriptors
                continue;
            }
            sinks[i - 1]->append(buffer, static_cast<size_t>(n));
        }
    }
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// Starts the child on the three pipes; 0 or the errno. The child gets default signal handling and an
// empty signal mask whatever this process has set up for itself.
int spawn(pid_t& pid, const std::filesystem::path& program, std::vector<std::string> argv,
          std::vector<std::string> environment, const Pipe& in, const Pipe& out, const Pipe& err) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A group of its own, so a kill at the time limit reaches what it started too.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv_pointers = null_terminated(argv);
    std::vector<char*> environment_pointers = null_terminated(environment);
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv_pointers.data(),
                                    environment_pointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

std::optional<std::string> PosixProcessRunner::environment_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

bool PosixProcessRunner::is_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

ProcessRun PosixProcessRunner::run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::string& stdin_bytes,
                                   const std::vector<std::pair<std::string, std::string>>& environment_defaults,
                                   std::chrono::milliseconds time_limit) {
    ProcessRun result;
    Pipe in, out, err;
    if (const int error = open_pipe(in); error != 0) {
        result.failure = ProcessRun::Failure::no_input;
        result.failure_text = errno_text(error);
        return result;
    }
    int error = open_pipe(out);
    if (error == 0) error = open_pipe(err);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = -1;
    if (error == 0) error = spawn(pid, program, std::move(argv), child_environment(environment_defaults), in, out, err);
    // The child has its own copies now; ours would keep its streams from ever ending.
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    if (error != 0) {
        close_pipe(in);
        close_pipe(out);
        close_pipe(err);
        result.failure = ProcessRun::Failure::not_started;
        result.failure_text = errno_text(error);
        return result;
    }

    // Only our end: a child that stops reading must not stop this thread in a write.
    ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);
    const PipeSignalHeld held;
    const Exchange exchanged = exchange(pid, in.write, out.read, err.read, stdin_bytes, result.out, result.err,
                                        std::chrono::steady_clock::now() + time_limit);
    if (exchanged == Exchange::poll_failed) result.failure_text = errno_text();
    if (exchanged != Exchange::finished) ::kill(-pid, SIGKILL);
    close_pipe(in);
    close_pipe(out);
    close_pipe(err);
    int status = 0;
    pid_t waited;
    do waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (exchanged == Exchange::timed_out) {
        result.failure = ProcessRun::Failure::timed_out;
    } else if (exchanged == Exchange::poll_failed) {
        result.failure = ProcessRun::Failure::wait_failed;
    } else if (waited < 0) {
        result.failure = ProcessRun::Failure::wait_failed;
        result.failure_text = errno_text();
    } else {
        result.exit_code = exit_code_of(status);
    }
    return result;
}

}  // namespace veltrox
