/*
 * Registers global hotkeys with the desktop portal and passes their presses and releases to a
 * handler. Registering and unregistering only change the wanted list and queue one bind; that bind
 * closes the old session and creates a new one, and the Response to this leads to a single call
 * that binds all the shortcuts. The wanted list, descriptions, triggers and pending flag are
 * shared under the mutex. The session path and the sent list have no lock and belong to the bind
 * and signal steps.
 */
#include "linux/portal_global_shortcuts.h"

#include <cstdio>

#include <gdk/gdk.h>

#include "linux/hotkey_keysym.h"

namespace veltrox {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

// Nothing the portal or the desktop answers may stop the app; a line says what went wrong.
void report(const std::string& what) { std::fprintf(stderr, "단축키 포털: %s\n", what.c_str()); }

// The object path the portal gives the Request for `token`, so its Response can be awaited before the call.
std::string request_path(GDBusConnection* bus, const std::string& token) {
    // The portal builds the path from the caller's unique bus name without its colon and with
    // underscores for dots: `:1.42` and token `veltrox1` end in `/request/1_42/veltrox1`.
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

}  // namespace

// Ctrl and Shift with the key "A" give `CTRL+SHIFT+a`, since letters map to their lowercase
// symbol. A key without a keysym gives an empty text, and the shortcut is then bound without a
// preferred trigger.
std::string portal_trigger(const Hotkey& hotkey) {
    const uint32_t keysym = keysym_of_key(hotkey.key);
    const char* name = keysym ? gdk_keyval_name(keysym) : nullptr;
    if (!name) return "";
    std::string trigger;
    if (hotkey.modifiers & kModifierCtrl) trigger += "CTRL+";
    if (hotkey.modifiers & kModifierAlt) trigger += "ALT+";
    if (hotkey.modifiers & kModifierShift) trigger += "SHIFT+";
    if (hotkey.modifiers & kModifierSuper) trigger += "LOGO+";
    return trigger + name;
}

// One awaited Response: which handler it goes to, and whether the registrar still wants it.
struct PortalGlobalShortcuts::Reply {
    PortalGlobalShortcuts* owner;
    // A plain function pointer, so a handler can capture nothing and reaches its state through
    // `owner`.
    void (*on_response)(PortalGlobalShortcuts&, guint32, GVariant*);
};

// Any version counts as a yes. Unlike a call with NO_AUTO_START this one may start the portal
// service, and `timeout_ms` then has to cover its start as well.
bool PortalGlobalShortcuts::offered_on(GDBusConnection* bus, int timeout_ms) {
    GError* error = nullptr;
    GVariant* version = g_dbus_connection_call_sync(
        bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms,
        nullptr, &error);
    if (error) g_error_free(error);
    if (!version) return false;
    g_variant_unref(version);
    return true;
}

std::unique_ptr<PortalGlobalShortcuts> PortalGlobalShortcuts::connect() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return nullptr;
    auto registrar = std::make_unique<PortalGlobalShortcuts>(bus);
    // The registrar took its own reference in the constructor, so the one from g_bus_get_sync is
    // given back.
    g_object_unref(bus);
    return registrar;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(GDBusConnection* bus) : bus_(G_DBUS_CONNECTION(g_object_ref(bus))) {
    // The null member name subscribes to every signal of the interface, and on_signal sorts them
    // out. `this` is passed without ownership, which is why the destructor has to unsubscribe.
    signals_ = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kShortcutsInterface, nullptr, kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* parameters,
           gpointer self) { static_cast<PortalGlobalShortcuts*>(self)->on_signal(name, parameters); },
        this, nullptr);
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    close_session();
    if (response_) g_dbus_connection_signal_unsubscribe(bus_, response_);
    g_dbus_connection_signal_unsubscribe(bus_, signals_);
    // Calls are only queued for sending, so the flush gets the Close out even if the process ends
    // right after.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

void PortalGlobalShortcuts::set_handler(std::function<void(const std::string&, bool)> on_key) {
    // on_signal reads `on_key_` without the mutex, so the handler is replaced through the UI
    // thread. The lambda refers to the local argument and must have run before this returns.
    ui_.call([&] { on_key_ = std::move(on_key); });
}

void PortalGlobalShortcuts::describe(const std::string& id, const std::string& label) {
    std::lock_guard<std::mutex> held(mutex_);
    // Labels are read when a session has been created, and a new label alone queues no bind.
    // Describe an id before registering it.
    descriptions_[id] = label;
}

// Success means only that the request is queued; a later refusal by the portal or the user goes to
// stderr.
Status PortalGlobalShortcuts::register_hotkey(const std::string& id, const Hotkey& hotkey) {
    {
        // The inner scope releases the mutex before bind_soon, which locks it again; std::mutex is
        // not recursive.
        std::lock_guard<std::mutex> held(mutex_);
        wanted_.push_back({id, portal_trigger(hotkey)});
    }
    bind_soon();
    return {};
}

// Clearing the list and registering the same keys in the same order before the queued bind runs
// leaves the session as it is, because bind_now compares only the final list.
void PortalGlobalShortcuts::unregister_all() {
    {
        std::lock_guard<std::mutex> held(mutex_);
        wanted_.clear();
    }
    bind_soon();
}

std::map<std::string, std::string> PortalGlobalShortcuts::desktop_triggers() {
    std::lock_guard<std::mutex> held(mutex_);
    return triggers_;
}

void PortalGlobalShortcuts::bind_soon() {
    std::lock_guard<std::mutex> held(mutex_);
    // The queued bind reads the list when it runs, so it covers this change too.
    if (bind_pending_) return;
    bind_pending_ = true;
    // Queued behind the rest of the pass, so one pass asks the desktop once.
    ui_.post([this] { bind_now(); });
}

void PortalGlobalShortcuts::bind_now() {
    std::vector<Wanted> wanted;
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Cleared under the same lock that copies the list: a change made after the copy queues a
        // bind of its own and is not lost.
        bind_pending_ = false;
        wanted = wanted_;
    }
    // The same keys again (a pause and resume, a rewritten file) would only make the desktop ask again.
    if (!session_.empty() && wanted == sent_) return;
    close_session();
    // Kept for the comparison above and for on_session_created, which binds this list even if
    // `wanted_` has changed since.
    sent_ = wanted;
    if (wanted.empty()) return;
    // The counter gives each request its own token, and so its own Response path: `veltrox1` for
    // the first session, `veltrox2` for its bind.
    const std::string token = "veltrox" + std::to_string(++requests_);
    await_response(token, [](PortalGlobalShortcuts& self, guint32 code, GVariant* results) {
        self.on_session_created(code, results);
    });
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, "CreateSession",
                           g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
}

void PortalGlobalShortcuts::await_response(const std::string& token,
                                                  void (*on_response)(PortalGlobalShortcuts&, guint32, GVariant*)) {
    // One Response is awaited at a time; the answer to an overtaken request no longer reaches a
    // handler.
    if (response_) g_dbus_connection_signal_unsubscribe(bus_, response_);
    const std::string path = request_path(bus_, token);
    // The subscription owns the Reply, and its destroy function deletes it once the subscription
    // is gone.
    response_ = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            auto* reply = static_cast<Reply*>(data);
            guint32 code = 2;
            GVariant* results = nullptr;
            g_variant_get(parameters, "(u@a{sv})", &code, &results);
            // on_session_created replaces this very subscription, which may free `reply`, so
            // nothing after this call may use it.
            reply->on_response(*reply->owner, code, results);
            g_variant_unref(results);
        },
        new Reply{this, on_response}, [](gpointer data) { delete static_cast<Reply*>(data); });
}

void PortalGlobalShortcuts::on_session_created(guint32 code, GVariant* results) {
    if (code != 0) return report("세션을 만들지 못했습니다 (응답 " + std::to_string(code) + ")");
    const gchar* session = nullptr;
    // The lookup matches exact types, so the handle is accepted both as a string and as an object
    // path.
    if (!g_variant_lookup(results, "session_handle", "&s", &session) &&
        !g_variant_lookup(results, "session_handle", "&o", &session))
        return report("세션을 만들지 못했습니다 (세션 경로가 없습니다)");
    session_ = session;
    std::map<std::string, std::string> descriptions;
    {
        std::lock_guard<std::mutex> held(mutex_);
        descriptions = descriptions_;
    }
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const Wanted& w : sent_) {
        GVariantBuilder info;
        g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
        const auto label = descriptions.find(w.id);
        // A shortcut without a label is shown under its id.
        g_variant_builder_add(&info, "{sv}", "description",
                              g_variant_new_string(label != descriptions.end() ? label->second.c_str() : w.id.c_str()));
        // Without a usable trigger the option is left out, and the choice of keys is up to the
        // desktop.
        if (!w.trigger.empty())
            g_variant_builder_add(&info, "{sv}", "preferred_trigger", g_variant_new_string(w.trigger.c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", w.id.c_str(), &info);
    }
    const std::string token = "veltrox" + std::to_string(++requests_);
    await_response(token, [](PortalGlobalShortcuts& self, guint32 code, GVariant* results) { self.on_bound(code, results); });
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, "BindShortcuts",
                           g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void PortalGlobalShortcuts::on_bound(guint32 code, GVariant* results) {
    // The session stays open after a cancel, so bind_now does not ask again until the list of keys
    // changes.
    if (code == 1) return report("사용자가 단축키 연결을 취소했습니다");
    if (code != 0) return report("단축키를 연결하지 못했습니다 (응답 " + std::to_string(code) + ")");
    if (GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))) {
        take_triggers(shortcuts);
        g_variant_unref(shortcuts);
    }
}

void PortalGlobalShortcuts::take_triggers(GVariant* shortcuts) {
    // Built aside and swapped in whole: the mutex is held only briefly, and ids missing from the
    // new list lose their old text.
    std::map<std::string, std::string> triggers;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const gchar* id = nullptr;
    GVariant* info = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &info)) {
        const gchar* trigger = nullptr;
        // A shortcut the user left without keys has no text worth showing.
        if (g_variant_lookup(info, "trigger_description", "&s", &trigger) && trigger[0]) triggers[id] = trigger;
        // Each step of the iteration hands out a new reference to `info`, while `trigger` only
        // points into it; the map already holds a copy of the text.
        g_variant_unref(info);
    }
    std::lock_guard<std::mutex> held(mutex_);
    triggers_ = std::move(triggers);
}

void PortalGlobalShortcuts::on_signal(const gchar* name, GVariant* parameters) {
    const std::string signal = name;
    if (signal == "ShortcutsChanged") {
        const gchar* session = nullptr;
        GVariant* shortcuts = nullptr;
        g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
        // A change that belongs to another session, such as one just closed, must not replace the
        // current triggers.
        if (session_ == session) take_triggers(shortcuts);
        g_variant_unref(shortcuts);
        return;
    }
    if (signal != "Activated" && signal != "Deactivated") return;
    // g_variant_get needs the exact shape, so a signal with other arguments is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    // Presses for a closed session are ignored. While a new one is being created `session_` is
    // empty and equals no object path.
    if (session_ != session || !on_key_) return;
    on_key_(id, signal == "Activated");
}

// Sends Close without waiting for an answer and clears the path at once, so late signals of the
// old session no longer match. It locks the mutex for the triggers, so callers must not hold it.
void PortalGlobalShortcuts::close_session() {
    if (session_.empty()) return;
    g_dbus_connection_call(bus_, kPortalName, session_.c_str(), kSessionInterface, "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    session_.clear();
    std::lock_guard<std::mutex> held(mutex_);
    triggers_.clear();
}

}  // namespace veltrox
