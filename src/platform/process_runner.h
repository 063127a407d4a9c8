#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrox {

struct ProcessRun {
    enum class Failure { none, not_started, no_input, wait_failed, timed_out };
    Failure failure = Failure::none;
    std::string failure_text;  // the operating system's words when failure != none
    int exit_code = 0;
    std::string out;  // standard output, raw bytes
    std::string err;  // standard error, raw bytes
};

// Starts programs with an argument vector, never through a shell.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // This process's environment variable, if set (e.g. PATH).
    virtual std::optional<std::string> environment_variable(const std::string& name) = 0;
    // Whether a regular file is at `path`; a directory, a missing path or anything else is not.
    virtual bool is_regular_file(const std::filesystem::path& path) = 0;
    // Runs `program` with `args` and waits for it to end and close its output streams, for at most
    // `time_limit`. `stdin_bytes` is written and then closed while both output streams are read
    // together, so no amount of output can block the child. At the limit the program and the processes
    // it started are killed and the run is `timed_out`, with whatever output had arrived.
    // `environment_defaults` are set in the child only where this process does not set them already.
    virtual ProcessRun run(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::string& stdin_bytes,
                           const std::vector<std::pair<std::string, std::string>>& environment_defaults,
                           std::chrono::milliseconds time_limit) = 0;
};

}  // namespace veltrox
