/*
 * Makes a process either a short-lived client, which sends one command to the running instance and
 * exits, or the instance itself. The instance claims the channel before it starts GTK, then builds
 * the backends, begins serving requests and enters the event loop. The claimed channel moves into
 * the Platform, so the object that won the claim also answers later clients.
 */
#include "platform/linux/linux_platform.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>

#include <gtk/gtk.h>

#include "core/diagnostics.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_dialogs.h"
#include "platform/linux/unix_instance_channel.h"
#include "platform/linux/x11_grab.h"
#include "platform/linux/x11_input.h"
#include "platform/linux/x11_window_list.h"
#include "platform/linux/xdg_known_folders.h"

namespace veltrox {

namespace {

// Follows the link to the running binary, so the start directory does not matter:
// /opt/app/bin/veltrox gives /opt/app/bin. The current directory stands in when the link cannot be
// read.
std::filesystem::path executable_dir() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

void set_default_icons() {
    GList* icons = nullptr;
    for (const char* name : {"/dev/qorin/veltrox/assets/icon-128.png", "/dev/qorin/veltrox/assets/icon-256.png"}) {
        // An icon that fails to load is skipped; a list left null is a valid empty GList.
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(name, nullptr)) icons = g_list_append(icons, icon);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

constexpr std::string_view kUsage =
    "usage: veltrox [capture | settings | quit]\n"
    "  with no argument, starts veltrox in the notification area\n";

// Checks the word before sending, so a mistyped command exits with 2 without contacting the
// instance; a failed send exits with 1.
int run_client(UnixInstanceChannel& channel, std::string_view request) {
    if (request != "capture" && request != "settings" && request != "quit") {
        std::cerr << kUsage;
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

Platform make_linux_platform(std::unique_ptr<InstanceChannel> instance) {
    Platform platform;
    // run_veltrox casts this member back to GtkWindowHost, so it must stay that type or one
    // derived from it.
    platform.window_host = std::make_unique<GtkWindowHost>(executable_dir() / "webext");
    platform.instance = std::move(instance);
    platform.screen_grab = std::make_unique<X11ScreenGrab>();
    platform.window_list = std::make_unique<X11WindowList>();
    platform.input = std::make_unique<X11Input>();
    platform.clipboard = std::make_unique<GtkClipboard>();
    platform.dialogs = std::make_unique<GtkDialogs>();
    platform.known_folders = std::make_unique<XdgKnownFolders>();
    return platform;
}

int run_veltrox(int argc, char** argv, const std::function<void(App&, GtkWindowHost&)>& extend) {
    auto channel = std::make_unique<UnixInstanceChannel>();
    if (argc >= 2) {
        std::string_view arg(argv[1]);
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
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

    // Must precede gtk_init_check, which opens the display; the grab, input and window list
    // backends are X11 ones.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::cerr << "veltrox: cannot open the X display (is DISPLAY set?)\n";
        return 1;
    }
    set_default_icons();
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
    // _exit does not flush stdio, so buffered output would be lost without this.
    std::fflush(nullptr);
    // Worker threads may still wait on the finished loop; do not run destructors under them.
    _exit(code);
}

}  // namespace veltrox
