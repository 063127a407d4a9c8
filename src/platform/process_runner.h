#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace veltrox {

struct ProcessOutput {
    int exit_code = 0;
    std::string out;
    std::string err;
};

// Starts a program with an argument vector, never through a shell.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual Result<std::filesystem::path> find_program(const std::string& name,
                                                       const std::vector<std::filesystem::path>& fallbacks) = 0;
    virtual Result<ProcessOutput> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                      const std::string& stdin_bytes) = 0;
};

}  // namespace veltrox
