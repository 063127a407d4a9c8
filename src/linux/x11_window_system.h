#pragma once
#include <map>

#include "linux/window_system.h"

namespace veltrox {

// The app's windows on an X server: monitor-covering windows are override-redirect popups the app
// places, focuses and stacks itself; the others go through the window manager.
class X11WindowSystem final : public WindowSystem {
public:
    GtkWindow* make_window(const std::string& label, const WindowAttributes& attributes) override;
    int scale(GtkWindow* window) override;
    void move(GtkWindow* window, Point at) override;
    Point position(GtkWindow* window) override;
    void resize(GtkWindow* window, Size size, bool user_resizable) override;
    Size size(GtkWindow* window) override;
    Result<std::vector<Monitor>> monitors() override;
    void attach_view(GtkWindow* window, GtkWidget* view, const WindowAttributes& attributes) override;
    void park(GtkWindow* window, const Rect& shown_at) override;
    void unpark(GtkWindow* window, Point at) override;
    void show(GtkWindow* window, bool activate) override;
    Status focus(GtkWindow* window) override;
    void release_input() override;
    void set_opacity(GtkWindow* window, double opacity) override;
    void set_click_through(GtkWindow* window, bool click_through) override;

private:
    struct State {
        bool covers_monitor = false;
        bool click_through = false;
        bool activate_when_mapped = false;
        double opacity = 1.0;
    };

    Point root_origin();  // physical root position of the virtual desktop's (0, 0)
    void on_mapped(GtkWindow* window);
    void activate(GtkWindow* window);
    void apply_input_shape(GtkWindow* window);
    void apply_opacity(GtkWindow* window);
    Status hold_keyboard(GtkWindow* window);
    void give_back_focus(GdkWindow* from);

    std::map<GtkWindow*, State> states_;
    // The X window that had the keyboard before an overlay took it; it gets it back when the overlay goes.
    unsigned long focus_before_overlay_ = 0;
};

}  // namespace veltrox
