#pragma once
#include <string>

#include "platform/process_runner.h"

namespace veltrox {

// Children through CreateProcessW without a console window, their three standard streams on pipes, each
// in a job of its own so a run past its limit ends with every process it started.
class Win32ProcessRunner final : public ProcessRunner {
public:
    std::optional<std::string> environment_variable(const std::string& name) override;
    bool is_regular_file(const std::filesystem::path& path) override;
    ProcessRun run(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::string& stdin_bytes,
                   const std::vector<std::pair<std::string, std::string>>& environment_defaults,
                   std::chrono::milliseconds time_limit) override;
};

// The command line whose CommandLineToArgvW split gives back `program` and then each of `args`.
std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace veltrox
