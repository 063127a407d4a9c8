#pragma once
#include "platform/process_runner.h"

namespace veltrox {

// Children through posix_spawn, their three standard streams on pipes, each in a process group of its
// own that is killed at the time limit (a process that leaves the group escapes it).
class PosixProcessRunner final : public ProcessRunner {
public:
    std::optional<std::string> environment_variable(const std::string& name) override;
    bool is_regular_file(const std::filesystem::path& path) override;
    ProcessRun run(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::string& stdin_bytes,
                   const std::vector<std::pair<std::string, std::string>>& environment_defaults,
                   std::chrono::milliseconds time_limit) override;
};

}  // namespace veltrox
