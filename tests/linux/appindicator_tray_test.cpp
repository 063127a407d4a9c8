// The tray as a panel sees it: the item and its menu read and clicked over D-Bus.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gio/gio.h>

#include "linux/appindicator_tray.h"
#include "ui_loop.h"

namespace veltrox {
namespace {

constexpr const char* kItemPath = "/org/ayatana/NotificationItem/veltrox";

// One top-level menu row as read from the bus. A property the reply leaves out keeps its default
// here, so toggle_state stays -1 unless a state was really sent, and a 0 in the test means an
// explicit "not ticked".
struct Entry {
    int id = 0;
    std::string label;
    std::string type;
    std::string toggle_type;
    int toggle_state = -1;
    std::string shortcut;  // "Control+Shift+a"
};

// Null when the object does not answer (yet).
GVariant* call(const char* path, const char* interface, const char* method, GVariant* args, const char* reply) {
    // The destination is this process's own bus name, so the tray is asked through the bus
    // although it lives in the same program. The call blocks for up to 5000 ms and the answer
    // needs a running main loop, so it must not be made from the thread that runs that loop. A
    // non-null result belongs to the caller, who must unref it.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(bus, g_dbus_connection_get_unique_name(bus), path, interface,
                                                   method, args, reply ? G_VARIANT_TYPE(reply) : nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (error) g_error_free(error);
    return result;
}

std::string item_property(const char* name) {
    GVariant* reply = call(kItemPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
    // The two bracketed texts keep "no answer" apart from "answered with another type", which lets
    // the test poll until the item exists.
    if (!reply) return "<none>";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The menu's address arrives as an object path rather than a string, and g_variant_get_string
    // reads both.
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                           ? g_variant_get_string(value, nullptr)
                           : "<not text>";
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

std::vector<Entry> menu_entries() {
    const std::string menu = item_property("Menu");
    const char* wanted[] = {"label", "type", "toggle-type", "toggle-state", "shortcut", nullptr};
    // Parent 0 is the root and depth -1 asks for the whole tree. The reply holds a revision and
    // then the root as id, properties and children, hence child 1 below and child 2 of that.
    GVariant* reply = call(menu.c_str(), "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, wanted),
                           "(u(ia{sv}av))");
    std::vector<Entry> entries;
    // No answer gives an empty list, so callers can poll on the size.
    if (!reply) return entries;
    GVariant* root = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
        Entry entry;
        GVariant* props = nullptr;
        // The @ form hands over a new reference to the properties, released at the end of the
        // pass; the null skips the row's own children.
        g_variant_get(child, "(i@a{sv}@av)", &entry.id, &props, nullptr);
        // "&s" only borrows the text from the variant, so it is copied into the entry before props
        // is released.
        const char* text = nullptr;
        if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
        if (g_variant_lookup(props, "type", "&s", &text)) entry.type = text;
        if (g_variant_lookup(props, "toggle-type", "&s", &text)) entry.toggle_type = text;
        g_variant_lookup(props, "toggle-state", "i", &entry.toggle_state);
        // A shortcut is a list of key combinations and only the first is read. Its keys are joined
        // in order: Control, Shift and a become "Control+Shift+a".
        if (GVariant* shortcut = g_variant_lookup_value(props, "shortcut", G_VARIANT_TYPE("aas"))) {
            GVariant* keys = g_variant_get_child_value(shortcut, 0);
            for (gsize k = 0; k < g_variant_n_children(keys); ++k) {
                const char* key = nullptr;
                g_variant_get_child(keys, k, "&s", &key);
                entry.shortcut += (k ? "+" : "") + std::string(key);
            }
            g_variant_unref(keys);
            g_variant_unref(shortcut);
        }
        entries.push_back(entry);
        g_variant_unref(props);
        g_variant_unref(child);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return entries;
}

// Sends what a panel sends for a click. A failed call is not reported here; the test notices it
// when the choice never arrives.
void click(int id) {
    const std::string menu = item_property("Menu");
    if (GVariant* reply = call(menu.c_str(), "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr)) {
        g_variant_unref(reply);
    }
}

template <typename Fn>
bool eventually(Fn&& condition) {
    // 200 rounds of 25 ms make 5 seconds of sleeping, plus whatever the condition itself takes.
    // The last check after the loop covers a change during the final sleep.
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
}

// The test addresses these rows by index, 0 to 5 with the separator at 3, so a new row shifts its
// expectations. paused changes only the tick of row 4.
std::vector<TrayItem> menu(bool paused) {
    return {
        {TrayItem::Kind::item, "capture", "캡처", Hotkey{0, "F1"}, false},
        {TrayItem::Kind::item, "area", "영역", Hotkey{kModifierCtrl | kModifierShift, "A"}, false},
        {TrayItem::Kind::item, "odd", "없는 키", Hotkey{kModifierAlt, "NoSuchKey"}, false},
        {TrayItem::Kind::separator, "", "", std::nullopt, false},
        {TrayItem::Kind::check, "pause", "단축키 일시 해제", std::nullopt, paused},
        {TrayItem::Kind::item, "quit", "종료", std::nullopt, false},
    };
}

// Follows one tray from creation through a click to a replaced menu, with the assertions and
// clicks going over the bus while the UI loop serves them.
TEST(TrayAppIndicator, MenuLabelsHintsTicksAndChoicesAsAPanelSeesThem) {
    AppIndicatorTray tray;
    std::mutex lock;
    std::vector<std::string> chosen;
    // Choices are recorded by the tray's callback while this body polls, so both sides take the
    // lock and the body works on a copy.
    auto chosen_now = [&] {
        std::lock_guard guard(lock);
        return chosen;
    };
    with_ui_loop([&] {
        ASSERT_TRUE(tray.set_menu(menu(true))) << "before create it does nothing";
        ASSERT_TRUE(tray.create(menu(false), [&](const std::string& id) {
            std::lock_guard guard(lock);
            chosen.push_back(id);
        }));

        // The item is exported once the library has its bus connection.
        ASSERT_TRUE(eventually([] { return item_property("IconName") != "<none>"; }));
        // The application icon, by theme path and name, in an owner-only folder.
        const std::filesystem::path folder = item_property("IconThemePath");
        EXPECT_EQ(item_property("IconName"), "veltrox");
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        // The mask drops the file type bits and leaves the permissions, where 0700 means access
        // for the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        GBytes* icon = g_resources_lookup_data("/dev/qorin/veltrox/assets/icon-128.png", G_RESOURCE_LOOKUP_FLAGS_NONE,
                                               nullptr);
        ASSERT_TRUE(icon);
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(icon, &size));
        std::ifstream file(folder / "veltrox.png", std::ios::binary);
        std::stringstream written;
        written << file.rdbuf();
        // The length is passed explicitly because a PNG contains zero bytes, which would otherwise
        // end the string early.
        EXPECT_EQ(written.str(), std::string(bytes, size));
        g_bytes_unref(icon);

        std::vector<Entry> entries;
        // The condition assigns entries on each try, so the checks below use the very list that
        // had six rows.
        ASSERT_TRUE(eventually([&] { return (entries = menu_entries()).size() == 6; })) << entries.size();
        EXPECT_EQ(entries[0].label, "캡처");
        EXPECT_EQ(entries[0].shortcut, "F1");
        EXPECT_EQ(entries[1].shortcut, "Control+Shift+a");
        EXPECT_EQ(entries[2].label, "없는 키");
        // A key name that cannot be mapped costs the row its hint, not its label.
        EXPECT_EQ(entries[2].shortcut, "");
        EXPECT_EQ(entries[3].type, "separator");
        EXPECT_EQ(entries[4].toggle_type, "checkmark");
        EXPECT_EQ(entries[4].toggle_state, 0);
        EXPECT_EQ(entries[5].shortcut, "");

        // Choosing the check item reports it once and leaves the tick to the model.
        click(entries[4].id);
        ASSERT_TRUE(eventually([&] { return chosen_now().size() == 1; }));
        EXPECT_EQ(chosen_now(), std::vector<std::string>{"pause"});
        // Gives a second report time to arrive; checking the count straight away could miss a
        // duplicate.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(chosen_now().size(), 1u);
        EXPECT_EQ(menu_entries()[4].toggle_state, 0);

        // The model's new menu, from this thread, brings the tick.
        ASSERT_TRUE(tray.set_menu(menu(true)));
        ASSERT_TRUE(eventually([&] {
            auto now = menu_entries();
            // The size is checked before the index, since a poll may meet an empty list.
            return now.size() == 6 && now[4].toggle_state == 1;
        }));
        // Ids are read again because the replaced menu need not keep the old ones. Each click
        // waits for its reply before the next is sent, and the expected order relies on that.
        entries = menu_entries();
        click(entries[0].id);
        click(entries[5].id);
        ASSERT_TRUE(eventually([&] { return chosen_now().size() == 3; }));
        EXPECT_EQ(chosen_now(), (std::vector<std::string>{"pause", "capture", "quit"}));
    });
}

}  // namespace
}  // namespace veltrox
