/*
 * Each call probes what the Wayland session offers and returns it as plain flags. The compositor's
 * side comes from the global names seen by a private connection that closes when the probe is done
 * with it; the desktop's side comes from session bus calls, and the portal's interfaces are asked
 * about only once its bus name proves reachable. A connection or bus that can't be had leaves its
 * flags false, so callers get no error to handle.
 */
#include "linux/wayland_features.h"

#include <gio/gio.h>

#include "linux/kwin_screenshot.h"
#include "linux/wayland_outputs.h"

namespace veltrox {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
// The portal starts on the first call; a slow start must not hold the app's for long.
constexpr int kPortalLimitMs = 3000;

// A name counts as reachable when something owns it now or when the bus can start its service on
// demand, so a portal that isn't running yet still passes. A failed call counts as a no, and the
// next question is still tried.
bool bus_name_reachable(GDBusConnection* bus, const char* name) {
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        const bool owner = std::string_view(method) == "NameHasOwner";
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            owner ? g_variant_new("(s)", name) : nullptr, owner ? G_VARIANT_TYPE("(b)") : G_VARIANT_TYPE("(as)"),
            G_DBUS_CALL_FLAGS_NONE, kPortalLimitMs, nullptr, nullptr);
        if (!reply) continue;
        bool found = false;
        if (owner) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            found = has;
        } else {
            // "&s" borrows each string from the reply, so the reply is released only after the
            // loop; the iterator is a separate allocation with its own free.
            GVariantIter* names = nullptr;
            const gchar* each = nullptr;
            g_variant_get(reply, "(as)", &names);
            while (g_variant_iter_next(names, "&s", &each)) found = found || std::string_view(each) == name;
            g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        if (found) return true;
    }
    return false;
}

// The portal exports an interface only when one of its back ends serves it.
bool portal_offers(GDBusConnection* bus, const char* interface) {
    // Only the call's success matters: an interface that isn't exported answers with an error, and
    // the version value itself is dropped.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kPortalName, "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kPortalLimitMs,
        nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

WaylandFeatures probe_wayland_features() {
    WaylandFeatures features;
    if (auto connection = wl::Connection::open()) {
        const wl::Connection& c = **connection;
        features.screencopy = c.advertises("zwlr_screencopy_manager_v1");
        // Capturing an output this way takes both managers: one makes the source object, the other
        // captures from it.
        features.image_copy_capture = c.advertises("ext_output_image_capture_source_manager_v1") &&
                                      c.advertises("ext_image_copy_capture_manager_v1");
        features.layer_shell = c.advertises("zwlr_layer_shell_v1");
        features.virtual_pointer = c.advertises("zwlr_virtual_pointer_manager_v1");
    }
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        features.kwin_screenshot = kwin_screenshot_offered(bus, 1000);
        if (bus_name_reachable(bus, kPortalName)) {
            features.portal_screenshot = portal_offers(bus, "org.freedesktop.portal.Screenshot");
            features.portal_global_shortcuts = portal_offers(bus, "org.freedesktop.portal.GlobalShortcuts");
        }
        g_object_unref(bus);
    }
    return features;
}

}  // namespace veltrox
