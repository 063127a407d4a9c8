/*
 * Starts GTK and assembles the Linux backends that fit the display server it connected to.
 * start_toolkit has to succeed first, because make_linux_platform looks at the type of GDK's
 * default display to choose between the Wayland and X11 sets. The backends that do not depend on
 * that choice are then added for both.
 */
#include "linux/linux_platform.h"

#include <filesystem>

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include "linux/appindicator_tray.h"
#include "linux/gtk_clipboard.h"
#include "linux/gtk_dialogs.h"
#include "linux/posix_process_runner.h"
#include "linux/x11_clipboard_reader.h"
#include "linux/wayland_platform.h"
#include "linux/x11_curtain.h"
#include "linux/x11_grab.h"
#include "linux/x11_hotkeys.h"
#include "linux/x11_input.h"
#include "linux/x11_window_list.h"
#include "linux/x11_window_system.h"
#include "linux/xdg_autostart.h"
#include "linux/xdg_known_folders.h"

namespace veltrox {

namespace {

std::filesystem::path executable_path() {
    // The link names the running binary whatever the working directory is; the current directory
    // is used only when the link cannot be read.
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() / "veltrox" : exe;
}

std::unique_ptr<XdgAutostart> make_autostart() {
    auto config = XdgKnownFolders().config_home();
    // Without a config folder the error itself is passed on, so the rest of the platform is still
    // built.
    Result<std::filesystem::path> user_folder = config ? Result<std::filesystem::path>(*config / "autostart") : config;
    return std::make_unique<XdgAutostart>(user_folder, "/etc/xdg/autostart", executable_path());
}

void set_default_icons() {
    GList* icons = nullptr;
    for (const char* name : {"/dev/qorin/veltrox/assets/icon-128.png", "/dev/qorin/veltrox/assets/icon-256.png"}) {
        // An icon that does not load is left out, and the others are still used.
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(name, nullptr)) icons = g_list_append(icons, icon);
    }
    gtk_window_set_default_icon_list(icons);
    // GTK holds its own references to the icons, so ours are dropped along with the list.
    g_list_free_full(icons, g_object_unref);
}

void add_x11_backends(Platform& platform, const std::filesystem::path& webext_dir) {
    platform.window_host = std::make_unique<GtkWindowHost>(webext_dir, std::make_unique<X11WindowSystem>());
    platform.screen_grab = std::make_unique<X11ScreenGrab>();
    platform.curtain = std::make_unique<X11Curtain>();
    platform.window_list = std::make_unique<X11WindowList>();
    platform.input = std::make_unique<X11Input>();
    platform.clipboard = std::make_unique<GtkClipboard>(std::make_unique<X11ClipboardReader>());
    platform.hotkeys = std::make_unique<X11HotkeyRegistrar>();
}

}  // namespace

// GDK takes Wayland where WAYLAND_DISPLAY leads to a compositor and X11 otherwise; GDK_BACKEND=x11 keeps X11.
Status start_toolkit(int& argc, char**& argv) {
    // Has to precede gtk_init_check, which opens the display; the backends are tried in the order
    // given.
    gdk_set_allowed_backends("wayland,x11");
    if (!gtk_init_check(&argc, &argv)) return fail("cannot open a display (is WAYLAND_DISPLAY or DISPLAY set?)");
    set_default_icons();
    return {};
}

Platform make_linux_platform(std::unique_ptr<InstanceChannel> instance) {
    Platform platform;
    // The extension folder sits beside the binary: /opt/app/bin/veltrox gives /opt/app/bin/webext.
    const auto webext_dir = executable_path().parent_path() / "webext";
    if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()))
        add_wayland_backends(platform, webext_dir);
    else
        add_x11_backends(platform, webext_dir);
    platform.instance = std::move(instance);
    platform.dialogs = std::make_unique<GtkDialogs>();
    platform.known_folders = std::make_unique<XdgKnownFolders>();
    platform.tray = std::make_unique<AppIndicatorTray>();
    platform.autostart = make_autostart();
    platform.process_runner = std::make_unique<PosixProcessRunner>();
    return platform;
}

}  // namespace veltrox
