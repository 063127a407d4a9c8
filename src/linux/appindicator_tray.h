#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "linux/ui_thread.h"
#include "platform/tray.h"

typedef struct _AppIndicator AppIndicator;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GtkAccelGroup GtkAccelGroup;
typedef struct _GtkWidget GtkWidget;

namespace veltrox {

// A StatusNotifierItem with a D-Bus menu through libayatana-appindicator, which shows an
// XEmbed icon by itself when no StatusNotifierWatcher runs. The icon is the application's own,
// written once into a private folder under the runtime folder, since the item names icons by
// theme path and name.
class AppIndicatorTray final : public Tray {
public:
    // Constructed on the UI thread.
    AppIndicatorTray() = default;
    ~AppIndicatorTray() override;
    Status create(const std::vector<TrayItem>& menu, std::function<void(const std::string& item_id)> on_select) override;
    Status set_menu(const std::vector<TrayItem>& menu) override;

private:
    static void on_activate(GtkWidget* widget, AppIndicatorTray* tray);
    void show_menu(const std::vector<TrayItem>& menu);

    UiThread ui_;
    AppIndicator* indicator_ = nullptr;
    GDBusConnection* session_bus_ = nullptr;  // null without a session bus: the item falls back to XEmbed
    GtkWidget* menu_ = nullptr;
    GtkAccelGroup* accels_ = nullptr;  // where the entries' key hints live
    std::function<void(const std::string&)> on_select_;
};

}  // namespace veltrox
