#pragma once
#include <deque>
#include <map>
#include <set>

#include "platform/process_runner.h"

namespace veltrox {

// A file system of named regular files, an environment, and programs that answer from a script.
class FakeProcessRunner final : public ProcessRunner {
public:
    struct Started {
        std::filesystem::path program;
        std::vector<std::string> args;
        std::string stdin_bytes;
        std::vector<std::pair<std::string, std::string>> environment_defaults;
        std::chrono::milliseconds time_limit;
    };

    std::map<std::string, std::string> environment;
    std::set<std::filesystem::path> regular_files;
    // Answered in order, one per run; a run beyond the script cannot start.
    std::deque<ProcessRun> script;
    std::vector<Started> started;
    std::vector<std::filesystem::path> probed;

    std::optional<std::string> environment_variable(const std::string& name) override {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    }
    bool is_regular_file(const std::filesystem::path& path) override {
        probed.push_back(path);
        return regular_files.contains(path);
    }
    ProcessRun run(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::string& stdin_bytes,
                   const std::vector<std::pair<std::string, std::string>>& environment_defaults,
                   std::chrono::milliseconds time_limit) override {
        started.push_back({program, args, stdin_bytes, environment_defaults, time_limit});
        if (script.empty()) return {ProcessRun::Failure::not_started, "unscripted run", 0, "", ""};
        ProcessRun next = std::move(script.front());
        script.pop_front();
        return next;
    }
};

// A listing as the program prints it: a heading, then one code per line.
inline ProcessRun language_listing(const std::string& codes_lines) {
    return {ProcessRun::Failure::none, "", 0, "List of available languages in \"/usr/share/tessdata/\" (3):\n" + codes_lines, ""};
}

}  // namespace veltrox
