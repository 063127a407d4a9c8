#pragma once
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/window_host.h"

namespace veltrox {

// The display server's side of the app's GTK windows: placement, stacking, focus and keyboard grabs,
// opacity, click-through and parking. One implementation per display server; the web views never
// reach the display server but through this. Positions and sizes are physical pixels of the virtual
// desktop. Every call runs on the UI thread.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // A realized window that is not shown yet, labelled where other clients can find it.
    virtual GtkWindow* make_window(const std::string& label, const WindowAttributes& attributes) = 0;
    virtual int scale(GtkWindow* window) = 0;
    virtual void move(GtkWindow* window, Point at) = 0;
    virtual Point position(GtkWindow* window) = 0;
    // `user_resizable` false pins the window's size hints to the new size.
    virtual void resize(GtkWindow* window, Size size, bool user_resizable) = 0;
    virtual Size size(GtkWindow* window) = 0;
    virtual Result<std::vector<Monitor>> monitors() = 0;
    // The window's web view, once made: where the pointer on the page moves the window or is followed.
    virtual void attach_view(GtkWindow* window, GtkWidget* view, const WindowAttributes& attributes) = 0;

    // Keeps a monitor-covering window mapped but out of sight, and gives back the keyboard; `shown_at` is
    // where it will be shown.
    virtual void park(GtkWindow* window, const Rect& shown_at) = 0;
    // Puts a parked window at `at`, above everything.
    virtual void unpark(GtkWindow* window, Point at) = 0;
    // Shows an ordinary window; with `activate` it takes the focus as the user's own request.
    virtual void show(GtkWindow* window, bool activate) = 0;
    // Gives a shown window the keyboard; a monitor-covering one also holds it.
    virtual Status focus(GtkWindow* window) = 0;
    // Lets go of every keyboard and pointer grab the app holds.
    virtual void release_input() = 0;

    // 0 to 1; only a compositing manager shows it.
    virtual void set_opacity(GtkWindow* window, double opacity) = 0;
    virtual void set_click_through(GtkWindow* window, bool click_through) = 0;
};

}  // namespace veltrox
