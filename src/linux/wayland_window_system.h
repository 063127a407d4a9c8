#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "linux/window_system.h"

namespace veltrox {

// Where the pointer was last seen over one of the app's windows, in global physical pixels: a Wayland
// client cannot read it anywhere else. Read from any thread.
class PointerTrack {
public:
    void seen_at(Point at);
    std::optional<Point> last();

private:
    std::mutex mutex_;
    std::optional<Point> last_;
};

// The app's windows on a Wayland compositor. With layer-shell, overlays sit on the overlay layer of their
// output and tool windows (pins, the scroll control) on the top layer, placed by their margins; without it,
// overlays are fullscreen windows and tool windows ordinary ones, which the compositor places.
class WaylandWindowSystem final : public WindowSystem {
public:
    // After the display is open: whether the compositor offers layer-shell is asked then.
    explicit WaylandWindowSystem(std::shared_ptr<PointerTrack> pointer);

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

    bool layered() const { return layered_; }
    // A token the compositor gave whatever asked for the next capture; the next overlay to take the
    // keyboard hands it over, so the compositor lets it.
    void set_activation_token(std::string token);

    // The margin drag of a top-layer window: the primary button went down on it, and the pointer is now
    // (dx, dy) logical pixels from where it was pressed on the surface.
    void drag_pressed(GtkWindow* window);
    void drag_from_press(GtkWindow* window, double dx, double dy);
    // The drag ended: the window goes to the output it now mostly lies on.
    void drag_ended(GtkWindow* window);

private:
    enum class Kind { overlay, tool, ordinary };
    struct State {
        Kind kind = Kind::ordinary;
        bool layer = false;  // a layer-shell surface
        Point at;            // global physical, as last placed
        Point committed;     // where the compositor was last told it is
        Point pressed_at;    // where it was when a drag's button went down
        int monitor = -1;    // index into the monitors, for layer surfaces
        bool parked = false;
        bool click_through = false;
        bool focus_pending = false;  // holds the keyboard until it has had it once
        GtkWidget* view = nullptr;
    };

    State* state_of(GtkWindow* window);
    // The monitors as last read, read again when the toolkit's count changed.
    Result<std::vector<Monitor>> cached_monitors();
    int monitor_index_at(Point at);
    void place_layer(GtkWindow* window, State& state);
    void apply_margins(GtkWindow* window, const State& state);
    // Hands the surface's pending state to the compositor now, not with the next paint; false if unmapped.
    bool commit_now(GtkWindow* window);
    void apply_input_region(GtkWindow* window, const State& state);
    void set_keyboard(GtkWindow* window, int mode);
    void take_keyboard(GtkWindow* window, State& state);
    void on_focus_in(GtkWindow* window);
    void on_pointer(GtkWindow* window, double x, double y);
    void on_committed(GtkWindow* window);
    static gboolean draw_parked(GtkWidget* widget, cairo_t* cr, gpointer self);

    std::shared_ptr<PointerTrack> pointer_;
    bool layered_ = false;
    std::string activation_token_;
    std::map<GtkWindow*, State> states_;
    std::vector<Monitor> monitors_;
};

}  // namespace veltrox
