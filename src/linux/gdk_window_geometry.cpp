#include "linux/gdk_window_geometry.h"

#include <algorithm>

namespace veltrox {

int window_scale(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_window_get_scale_factor(gdk) : gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

int logical(uint32_t physical, int scale) { return std::max(1, static_cast<int>(physical) / std::max(1, scale)); }

void resize_window(GtkWindow* window, Size size, bool user_resizable) {
    int factor = window_scale(window);
    int width = logical(size.w, factor);
    int height = logical(size.h, factor);
    if (!user_resizable) {
        // The user cannot resize it, but the app can: pin the hints to the new size.
        GdkGeometry fixed{};
        fixed.min_width = fixed.max_width = width;
        fixed.min_height = fixed.max_height = height;
        gtk_window_set_resizable(window, TRUE);
        gtk_window_set_geometry_hints(window, nullptr, &fixed, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    gtk_window_resize(window, width, height);
}

Size window_size(GtkWindow* window) {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    int factor = window_scale(window);
    return Size{static_cast<uint32_t>(width * factor), static_cast<uint32_t>(height * factor)};
}

Point desktop_origin() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
    if (!primary) return {};
    GdkRectangle area;
    gdk_monitor_get_geometry(primary, &area);
    int factor = gdk_monitor_get_scale_factor(primary);
    return {area.x * factor, area.y * factor};
}

GdkMonitor* toolkit_monitor(int index) {
    GdkDisplay* display = gdk_display_get_default();
    if (index < 0 || index >= gdk_display_get_n_monitors(display)) return nullptr;
    return gdk_display_get_monitor(display, index);
}

Result<std::vector<Monitor>> toolkit_monitors(Point origin) {
    GdkDisplay* display = gdk_display_get_default();
    int count = gdk_display_get_n_monitors(display);
    if (count <= 0) return fail("모니터가 없습니다");
    std::vector<Monitor> list;
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        int factor = gdk_monitor_get_scale_factor(monitor);
        const char* model = gdk_monitor_get_model(monitor);
        list.push_back(Monitor{Rect{area.x * factor - origin.x, area.y * factor - origin.y,
                                    static_cast<uint32_t>(area.width * factor),
                                    static_cast<uint32_t>(area.height * factor)},
                               static_cast<double>(factor), model ? model : ""});
    }
    return list;
}

void use_alpha_if_composited(GtkWidget* window) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (!gdk_screen_is_composited(screen)) return;
    gtk_widget_set_visual(window, gdk_screen_get_rgba_visual(screen));
    gtk_widget_set_app_paintable(window, TRUE);
}

}  // namespace veltrox
