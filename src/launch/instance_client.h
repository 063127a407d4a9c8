#pragma once
#include <optional>

#include "platform/instance_channel.h"

namespace veltrox {

// With an argument the program only asks the running instance (or prints its usage):
// the exit code. With none it is the app itself, which the caller starts: nullopt.
// Loads nothing beyond `channel`, so a request leaves at once.
std::optional<int> run_instance_client(int argc, char** argv, InstanceChannel& channel);

}  // namespace veltrox
