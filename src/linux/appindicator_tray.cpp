#include "linux/appindicator_tray.h"

#include <sys/stat.h>

#include <memory>
#include <span>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "linux/errno_text.h"
#include "linux/hotkey_keysym.h"
#include "platform/file_writes.h"

namespace veltrox {

namespace {

constexpr const char* kIconResource = "/dev/qorin/veltrox/assets/icon-128.png";
constexpr const char* kIconName = "veltrox";
constexpr const char* kItemIdKey = "veltrox-item-id";
constexpr const char* kCheckedKey = "veltrox-checked";

// The folder holding `veltrox.png`, owner-only, in the runtime folder.
Result<std::filesystem::path> write_icon_folder() {
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> icon(
        g_resources_lookup_data(kIconResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr), &g_bytes_unref);
    if (!icon) return fail("앱 아이콘이 없습니다");
    const std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / "veltrox-icon";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(folder.c_str()));
    if (::chmod(folder.c_str(), 0700) != 0) return fail(errno_text(folder.c_str()));
    gsize size = 0;
    const auto* bytes = static_cast<const uint8_t*>(g_bytes_get_data(icon.get(), &size));
    // Replaced whole, so a panel reading the icon of an instance that is restarting sees a complete file.
    if (auto written = replace_file_durably(folder / (std::string(kIconName) + ".png"), std::span(bytes, size));
        !written) {
        return fail(written.error());
    }
    return folder;
}

GdkModifierType accelerator_modifiers(uint8_t modifiers) {
    int mask = 0;
    if (modifiers & kModifierCtrl) mask |= GDK_CONTROL_MASK;
    if (modifiers & kModifierAlt) mask |= GDK_MOD1_MASK;
    if (modifiers & kModifierShift) mask |= GDK_SHIFT_MASK;
    if (modifiers & kModifierSuper) mask |= GDK_SUPER_MASK;
    return static_cast<GdkModifierType>(mask);
}

// As a real accelerator of the menu's group: the D-Bus menu takes its `shortcut` from there.
void add_hint(GtkWidget* widget, GtkAccelGroup* accels, const Hotkey& hint) {
    const guint keysym = keysym_of_key(hint.key);
    const GdkModifierType modifiers = accelerator_modifiers(hint.modifiers);
    if (keysym == 0 || !gtk_accelerator_valid(keysym, modifiers)) return;
    gtk_widget_add_accelerator(widget, "activate", accels, keysym, modifiers, GTK_ACCEL_VISIBLE);
}

GtkWidget* new_menu_item(const TrayItem& item) {
    switch (item.kind) {
        case TrayItem::Kind::separator:
            return gtk_separator_menu_item_new();
        case TrayItem::Kind::check: {
            GtkWidget* check = gtk_check_menu_item_new_with_label(item.label.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(check), item.checked);
            g_object_set_data(G_OBJECT(check), kCheckedKey, GINT_TO_POINTER(item.checked));
            return check;
        }
        case TrayItem::Kind::item:
            break;
    }
    return gtk_menu_item_new_with_label(item.label.c_str());
}

}  // namespace

AppIndicatorTray::~AppIndicatorTray() {
    if (indicator_) g_object_unref(indicator_);
    if (session_bus_) g_object_unref(session_bus_);
    if (menu_) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
        // Only now: the entries' accelerator labels let go of the group while they are destroyed.
        g_object_unref(accels_);
    }
}

Status AppIndicatorTray::create(const std::vector<TrayItem>& menu,
                                std::function<void(const std::string& item_id)> on_select) {
    return ui_.call([&]() -> Status {
        if (indicator_) return {};
        auto icon_folder = write_icon_folder();
        if (!icon_folder) return fail(icon_folder.error());
        on_select_ = std::move(on_select);
        // The library asks for the bus and watches for a watcher at once; should the watcher's
        // answer come first, it never registers the item. A bus already connected answers first.
        session_bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        indicator_ = app_indicator_new_with_path("veltrox", kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 icon_folder->c_str());
        show_menu(menu);
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        return {};
    });
}

Status AppIndicatorTray::set_menu(const std::vector<TrayItem>& menu) {
    // Queued even on the UI thread: the caller may be a handler of the menu being replaced.
    ui_.post([this, menu] {
        if (indicator_) show_menu(menu);
    });
    return {};
}

void AppIndicatorTray::show_menu(const std::vector<TrayItem>& items) {
    // One menu whose entries are replaced, which the D-Bus menu follows as entries come and go.
    if (!menu_) {
        menu_ = gtk_menu_new();
        g_object_ref_sink(menu_);
        accels_ = gtk_accel_group_new();
        gtk_menu_set_accel_group(GTK_MENU(menu_), accels_);
        app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    }
    GList* old = gtk_container_get_children(GTK_CONTAINER(menu_));
    for (GList* entry = old; entry; entry = entry->next) gtk_widget_destroy(GTK_WIDGET(entry->data));
    g_list_free(old);
    for (const TrayItem& item : items) {
        GtkWidget* widget = new_menu_item(item);
        if (item.kind != TrayItem::Kind::separator) {
            if (item.hint) add_hint(widget, accels_, *item.hint);
            g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(item.id.c_str()), g_free);
            g_signal_connect(widget, "activate", G_CALLBACK(on_activate), this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
        gtk_widget_show(widget);
    }
}

void AppIndicatorTray::on_activate(GtkWidget* widget, AppIndicatorTray* tray) {
    if (GTK_IS_CHECK_MENU_ITEM(widget)) {
        // The tick shows the model, which the next menu brings; the click alone changes nothing.
        const bool checked = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kCheckedKey));
        g_signal_handlers_block_by_func(widget, reinterpret_cast<gpointer>(on_activate), tray);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked);
        g_signal_handlers_unblock_by_func(widget, reinterpret_cast<gpointer>(on_activate), tray);
    }
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kItemIdKey));
    if (id && tray->on_select_) tray->on_select_(id);
}

}  // namespace veltrox
