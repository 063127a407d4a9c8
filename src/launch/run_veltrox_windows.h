#pragma once

namespace veltrox {

// The whole program on Windows: command line, the web-view runtime's presence, single instance,
// start-up, message loop. Arguments are UTF-8.
int run_veltrox(int argc, char** argv);

}  // namespace veltrox
