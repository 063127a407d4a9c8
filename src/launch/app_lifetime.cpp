#include "launch/app_lifetime.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/diagnostics.h"

namespace veltrox {

void serve_and_run(App& app, Platform& platform, int (*start_fresh_instance)()) {
    if (auto serving = platform.instance->serve([&app](const std::string& request) {
            return app.handle_instance_request(request);
        });
        !serving)
        diagnostic("command line requests unavailable: " + serving.error());
    int code = app.run();
    // Lets the answer to "quit" reach its client before the process ends, and frees the
    // instance for a restart, which would otherwise find this one and stop.
    platform.instance.reset();
    std::fflush(nullptr);
    if (app.restart_requested()) code = start_fresh_instance();
    // Worker threads may still wait on the finished loop; do not run destructors under them.
    std::_Exit(code);
}

}  // namespace veltrox
