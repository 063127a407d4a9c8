#include "launch/run_veltrox.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "core/diagnostics.h"
#include "linux/linux_platform.h"
#include "linux/unix_instance_channel.h"

namespace veltrox {

namespace {

std::string usage() {
    std::string text = "usage: veltrox [";
    for (std::string_view request : kInstanceRequests) {
        if (request != kInstanceRequests.front()) text += " | ";
        text += request;
    }
    return text + "]\n  with no argument, starts veltrox in the notification area\n";
}

int run_client(UnixInstanceChannel& channel, std::string_view request) {
    if (std::ranges::find(kInstanceRequests, request) == kInstanceRequests.end()) {
        std::cerr << usage();
        return 2;
    }
    auto answer = channel.send(std::string(request));
    if (!answer) {
        std::cerr << "veltrox: " << answer.error() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int run_veltrox(int argc, char** argv, const std::function<void(App&, GtkWindowHost&)>& extend) {
    auto channel = std::make_unique<UnixInstanceChannel>();
    if (argc >= 2) {
        std::string_view arg(argv[1]);
        if (arg == "-h" || arg == "--help") {
            std::cout << usage();
            return 0;
        }
        return run_client(*channel, arg);
    }
    auto claimed = channel->claim();
    if (!claimed) {
        std::cerr << "veltrox: " << claimed.error() << '\n';
        return 1;
    }
    if (!*claimed) {
        std::cerr << "veltrox is already running\n";
        return 0;
    }

    if (auto started = start_toolkit(argc, argv); !started) {
        std::cerr << "veltrox: " << started.error() << '\n';
        return 1;
    }
    Platform platform = make_linux_platform(std::move(channel));
    App app(platform);
    if (extend) extend(app, static_cast<GtkWindowHost&>(*platform.window_host));
    if (auto serving = platform.instance->serve([&app](const std::string& request) {
            return app.handle_instance_request(request);
        });
        !serving)
        diagnostic("command line requests unavailable: " + serving.error());
    int code = app.run();
    // Lets the answer to "quit" reach its client before the process ends.
    platform.instance.reset();
    std::fflush(nullptr);
    // Worker threads may still wait on the finished loop; do not run destructors under them.
    _exit(code);
}

}  // namespace veltrox
