#include "linux/posix_process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "linux/errno_text.h"
#include "linux/fd_writes.h"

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

// Feeds the child's standard input and closes it. A child that stops reading makes the write fail
// with EPIPE; SIGPIPE stays blocked here, so its signal is never delivered and dies with this thread.
void feed_input(int fd, const std::string& bytes) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    // A failed write is left to the program's own result.
    write_all_bytes(fd, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    ::close(fd);
}

// Reads both streams as they come until both are closed, so neither can fill up and stall the child.
void read_outputs(int out_fd, int err_fd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&out, &err};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;  // poll skips negative descriptors
                continue;
            }
            sinks[i]->append(buffer, static_cast<size_t>(n));
        }
    }
    for (pollfd& entry : fds) close_fd(entry.fd);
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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
                                   const std::vector<std::pair<std::string, std::string>>& environment_defaults) {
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

    std::thread writer;
    try {
        writer = std::thread(feed_input, in.write, std::cref(stdin_bytes));
    } catch (const std::system_error&) {
        close_fd(in.write);  // no thread to write: the child sees an empty input
    }
    read_outputs(out.read, err.read, result.out, result.err);
    int status = 0;
    pid_t waited;
    do waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        result.failure = ProcessRun::Failure::wait_failed;
        result.failure_text = errno_text();
    } else {
        result.exit_code = exit_code_of(status);
    }
    if (writer.joinable()) writer.join();
    return result;
}

}  // namespace veltrox
