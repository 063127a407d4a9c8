/*
 * Runs the portal shortcut code against a private D-Bus daemon and a Python script that takes the
 * portal's bus name. One test checks how hotkeys are spelled as triggers; the other follows a
 * registrar through binding, presses, a changed key, registering again and pausing. Calls to the
 * script block until answered, while its signals reach the registrar when the main loop is
 * iterated, so the second test alternates between the two. The order matters: daemon first, then a
 * connection, then the script, whose start is watched through that connection.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "fakes/temp_dir.h"
#include "linux/portal_global_shortcuts.h"

namespace veltrox {
namespace {

// A bus of the test's own, so no portal installed on the machine is started by a call to it.
class PrivateBus {
public:
    PrivateBus() {
        const auto config = dir_.path() / "bus.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon is started to read it.
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir_.path().string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        const std::string config_arg = "--config-file=" + config.string();
        // `--nofork` keeps the spawned process as the daemon itself, so `daemon_` is the right
        // process to signal later. The address goes to standard output, which is the pipe read
        // below.
        const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--print-address=1", nullptr};
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                      &daemon_, nullptr, &out, nullptr, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        // Reading up to the newline blocks until the daemon has announced its address, so the
        // constructor doesn't return while it is still starting. If the daemon exits early, the
        // read ends and the address stays empty.
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') address_ += c;
        close(out);
    }
    ~PrivateBus() {
        // The children go before the bus they are connected to.
        for (GPid child : children_) kill(child, SIGTERM);
        // Zero means the daemon never started; kill(0, ...) would signal the test's own process
        // group.
        if (daemon_) kill(daemon_, SIGTERM);
    }

    // Opens a new connection on each call instead of sharing the process-wide session bus. The
    // caller owns the reference, and gets null on failure.
    GDBusConnection* connect() {
        return g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    void start_standin(GDBusConnection* bus) {
        const std::string script = std::string(VELTROX_SOURCE_DIR) + "/tests/support/shortcuts_portal_standin.py";
        // The Debian interpreter: python3-gi is installed for that one only.
        const char* argv[] = {"/usr/bin/python3", script.c_str(), address_.c_str(), nullptr};
        GPid child = 0;
        ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  &child, nullptr));
        // Recorded before the wait, so the destructor ends the script even if its name never
        // appears.
        children_.push_back(child);
        // Up to 1000 checks 10 ms apart, about ten seconds for the script to claim its name.
        for (int i = 0; i < 1000 && !has_owner(bus, "org.freedesktop.portal.Desktop"); ++i) g_usleep(10000);
        ASSERT_TRUE(has_owner(bus, "org.freedesktop.portal.Desktop"));
    }

private:
    static bool has_owner(GDBusConnection* bus, const char* name) {
        // The question goes to the bus daemon itself, which answers without starting a service of
        // that name. A failed call counts as not owned.
        GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                       G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        gboolean owned = FALSE;
        if (answer) g_variant_get(answer, "(b)", &owned);
        if (answer) g_variant_unref(answer);
        return owned;
    }

    // Members are destroyed after the destructor's body, so the folder with the configuration and
    // the socket is removed once the processes have been signalled.
    TempDir dir_;
    GPid daemon_ = 0;
    std::string address_;
    std::vector<GPid> children_;
};

// Calls the stand-in's control object; the answer comes after every signal it sent before.
GVariant* control(GDBusConnection* bus, const char* method, GVariant* args) {
    // Returns a reference the caller must release, or null after recording a test failure; callers
    // therefore check before they unref.
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.portal.Desktop", "/dev/qorin/veltrox/StandIn",
                                                   "dev.qorin.veltrox.StandIn", method, args, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (error) {
        ADD_FAILURE() << method << ": " << error->message;
        g_error_free(error);
    }
    return answer;
}

nlohmann::json record(GDBusConnection* bus) {
    GVariant* answer = control(bus, "Record", nullptr);
    // Stands in when the call failed, so parsing still works and lookups find nothing.
    const gchar* text = "{}";
    // "&s" borrows the text from the answer, so it has to be parsed before the answer is released.
    if (answer) g_variant_get(answer, "(&s)", &text);
    nlohmann::json parsed = nlohmann::json::parse(text);
    if (answer) g_variant_unref(answer);
    return parsed;
}

void press(GDBusConnection* bus, const char* id, bool down) {
    if (GVariant* answer = control(bus, "Press", g_variant_new("(sb)", id, down))) g_variant_unref(answer);
}

// Runs what the main loop already has queued.
void drain() {
    // FALSE makes each iteration return instead of waiting, so the loop ends as soon as nothing is
    // ready.
    while (g_main_context_iteration(nullptr, FALSE)) {}
}

// Runs the main loop until `done` holds or ten seconds pass.
bool spin_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the loop runs, so one that already holds dispatches nothing.
    while (!done() && std::chrono::steady_clock::now() < until) {
        drain();
        g_usleep(1000);
    }
    // Asked once more, since the last drain may have made it true just as time ran out.
    return done();
}

TEST(PortalGlobalShortcuts, TriggersFollowTheHotkeyParsersKeys) {
    // Modifiers come out as CTRL, ALT, SHIFT, LOGO, letters in lower case, and named keys in the
    // portal's spelling. An unknown key gives an empty trigger.
    const struct {
        Hotkey hotkey;
        const char* trigger;
    } cases[] = {
        {{0, "F1"}, "F1"},
        {{kModifierShift, "F3"}, "SHIFT+F3"},
        {{kModifierCtrl | kModifierShift, "A"}, "CTRL+SHIFT+a"},
        {{kModifierCtrl | kModifierAlt | kModifierShift | kModifierSuper, "PageUp"}, "CTRL+ALT+SHIFT+LOGO+Page_Up"},
        {{kModifierAlt, "Space"}, "ALT+space"},
        {{0, "NoSuchKey"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(portal_trigger(c.hotkey), c.trigger) << c.hotkey.key;
}

// The app names its actions and the keys it would like; the desktop binds them and reports presses,
// and a pass with the same keys does not make it ask again.
TEST(PortalGlobalShortcuts, TheDesktopBindsTheActionsAndItsPressesReachTheHandler) {
    PrivateBus bus_daemon;
    GDBusConnection* bus = bus_daemon.connect();
    ASSERT_NE(bus, nullptr);
    EXPECT_FALSE(PortalGlobalShortcuts::offered_on(bus, 2000)) << "no portal on the bus yet";
    bus_daemon.start_standin(bus);
    ASSERT_TRUE(PortalGlobalShortcuts::offered_on(bus, 2000));

    // Declared outside the registrar's scope because the handler writes to it by reference.
    std::vector<std::pair<std::string, bool>> keys;
    {
        PortalGlobalShortcuts registrar(bus);
        registrar.set_handler([&](const std::string& id, bool pressed) { keys.emplace_back(id, pressed); });
        registrar.describe("capture", "캡처");
        registrar.describe("paste", "클립보드 이미지 고정");
        ASSERT_TRUE(registrar.register_hotkey("capture", {0, "F1"}));
        ASSERT_TRUE(registrar.register_hotkey("paste", {kModifierCtrl | kModifierShift, "A"}));
        ASSERT_TRUE(spin_until([&] { return registrar.desktop_triggers().size() == 2; }));
        EXPECT_EQ(registrar.desktop_triggers(), (std::map<std::string, std::string>{
                                                    {"capture", "desktop: F1"}, {"paste", "desktop: CTRL+SHIFT+a"}}));
        nlohmann::json seen = record(bus);
        // Two registrations, yet one bind request that carries both actions.
        ASSERT_EQ(seen["binds"].size(), 1u);
        EXPECT_EQ(seen["binds"][0]["shortcuts"],
                  nlohmann::json::parse(R"([["capture", {"description": "캡처", "preferred_trigger": "F1"}],
                      ["paste", {"description": "클립보드 이미지 고정", "preferred_trigger": "CTRL+SHIFT+a"}]])"));

        press(bus, "capture", true);
        press(bus, "capture", false);
        // The signals may already have arrived, but the handler runs when the loop dispatches
        // them.
        ASSERT_TRUE(spin_until([&] { return keys.size() == 2; }));
        EXPECT_EQ(keys, (std::vector<std::pair<std::string, bool>>{{"capture", true}, {"capture", false}}));

        // The user changes a key in the desktop's own settings.
        if (GVariant* a = control(bus, "Rebind", g_variant_new("(ss)", "paste", "Ctrl+Alt+V"))) g_variant_unref(a);
        EXPECT_TRUE(spin_until([&] { return registrar.desktop_triggers()["paste"] == "Ctrl+Alt+V"; }));

        // The loop isn't run between dropping the keys and registering them again, so the
        // registrar sees the same set when it next gets a turn.
        registrar.unregister_all();
        ASSERT_TRUE(registrar.register_hotkey("capture", {0, "F1"}));
        ASSERT_TRUE(registrar.register_hotkey("paste", {kModifierCtrl | kModifierShift, "A"}));
        drain();  // a new session would be asked for here, before the record below is
        EXPECT_EQ(record(bus)["sessions"].size(), 1u) << "the same keys again are not bound again";

        // Paused: the session ends, so the desktop holds none of the keys and no press arrives.
        registrar.unregister_all();
        // This time nothing is registered again, so running the loop lets the session close.
        ASSERT_TRUE(spin_until([&] { return record(bus)["closed"].size() == 1; }));
        EXPECT_EQ(record(bus)["closed"][0], record(bus)["sessions"][0]);
        EXPECT_TRUE(registrar.desktop_triggers().empty());
        press(bus, "capture", true);
        drain();  // the press's signal came before the answer to it
        // Still the two events from the first press and release.
        EXPECT_EQ(keys.size(), 2u);
    }
    // The registrar is gone by now, and the daemon is stopped after this, when `bus_daemon` leaves
    // scope.
    g_object_unref(bus);
}

}  // namespace
}  // namespace veltrox
