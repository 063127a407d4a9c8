#pragma once
#include <optional>

namespace veltrox {

// With an argument the program only asks the running instance (or prints its usage):
// the exit code. With none it is the app itself, which the caller starts: nullopt.
// Loads nothing beyond the instance channel, so a request leaves at once.
std::optional<int> run_instance_client(int argc, char** argv);

}  // namespace veltrox
