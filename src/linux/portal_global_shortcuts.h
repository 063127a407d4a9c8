#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "linux/ui_thread.h"
#include "platform/hotkeys.h"

namespace veltrox {

// The trigger text a shortcuts portal takes as the app's preference, e.g. "CTRL+SHIFT+a"; empty for a key
// it has no name for.
std::string portal_trigger(const Hotkey& hotkey);

// Hotkeys through the desktop's GlobalShortcuts portal: the app names its actions and the keys it would
// like, the desktop decides (often asking the user) and reports presses. Made on the UI thread; replies
// and presses arrive on its main loop.
class PortalGlobalShortcuts final : public HotkeyRegistrar {
public:
    // On the session bus, whose portal the caller found offering shortcuts; null without a session bus.
    static std::unique_ptr<PortalGlobalShortcuts> connect();
    // On a bus of the caller's choosing, which it keeps a reference to.
    explicit PortalGlobalShortcuts(GDBusConnection* bus);
    ~PortalGlobalShortcuts() override;
    PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
    PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;

    // Whether `bus` has the portal; waits at most `timeout_ms`.
    static bool offered_on(GDBusConnection* bus, int timeout_ms);

    void set_handler(std::function<void(const std::string& id, bool pressed)> on_key) override;
    // The desktop answers later: a key is always accepted here, and what it bound shows in desktop_triggers().
    Status register_hotkey(const std::string& id, const Hotkey& hotkey) override;
    void unregister_all() override;
    void describe(const std::string& id, const std::string& label) override;
    bool desktop_binds() const override { return true; }
    std::map<std::string, std::string> desktop_triggers() override;

private:
    struct Wanted {
        std::string id;
        std::string trigger;
        bool operator==(const Wanted&) const = default;
    };
    struct Reply;

    // From any thread: the bindings are sent once the current registration pass is over.
    void bind_soon();
    // UI thread from here on.
    void bind_now();
    void close_session();
    // Listens for the Response of the request made with `token`, replacing the one listened for before.
    void await_response(const std::string& token, void (*on_response)(PortalGlobalShortcuts&, guint32, GVariant*));
    void on_session_created(guint32 code, GVariant* results);
    void on_bound(guint32 code, GVariant* results);
    void take_triggers(GVariant* shortcuts);
    void on_signal(const gchar* name, GVariant* parameters);

    UiThread ui_;
    GDBusConnection* bus_;
    guint signals_ = 0;
    guint response_ = 0;
    std::function<void(const std::string&, bool)> on_key_;

    std::mutex mutex_;  // guards the four below; the rest is the UI thread's
    std::vector<Wanted> wanted_;
    std::map<std::string, std::string> triggers_;
    std::map<std::string, std::string> descriptions_;
    bool bind_pending_ = false;

    std::vector<Wanted> sent_;  // what the current session was asked to bind
    std::string session_;       // the session's object path; empty when none
    unsigned requests_ = 0;
};

}  // namespace veltrox
