#pragma once

// The app (core, backends, toolkit) is a module beside the `veltrox` program, which loads it
// only to start the app: a command-line request never waits for the toolkit's libraries.
extern "C" int veltrox_run_app(int argc, char** argv);

namespace veltrox {

inline constexpr const char* kAppModuleEntry = "veltrox_run_app";

}  // namespace veltrox
