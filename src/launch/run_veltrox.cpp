#include "launch/run_veltrox.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "core/diagnostics.h"
#include "launch/app_lifetime.h"
#include "launch/instance_client.h"
#include "linux/errno_text.h"
#include "linux/linux_platform.h"
#include "linux/unix_instance_channel.h"

namespace veltrox {

namespace {

// A fresh process of this executable with no arguments; every descriptor we hold is
// close-on-exec, so it inherits none of our sockets.
int start_fresh_instance() {
    std::error_code error;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        diagnostic("restart failed: " + error.message());
        return 1;
    }
    char* child_argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // GLib's threads may block signals; the new process starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, exe.c_str(), nullptr, &attributes, child_argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        diagnostic("restart failed: " + errno_text(spawned));
        return 1;
    }
    return 0;
}

}  // namespace

int run_veltrox(int argc, char** argv, const std::function<void(App&, GtkWindowHost&)>& extend,
                const std::function<void(Platform&)>& adapt) {
    if (auto client_exit = run_instance_client(argc, argv)) return *client_exit;
    auto channel = std::make_unique<UnixInstanceChannel>();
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
    if (adapt) adapt(platform);
    App app(platform);
    if (extend) extend(app, static_cast<GtkWindowHost&>(*platform.window_host));
    serve_and_run(app, platform, start_fresh_instance);
}

}  // namespace veltrox
