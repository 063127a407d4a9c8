#pragma once
#include <functional>
#include <vector>

#include <gtk/gtk.h>

#include "linux/ui_thread.h"
#include "linux/x11_pixels.h"
#include "platform/screen_curtain.h"

namespace veltrox {

// Plain override-redirect windows on GDK's own connection, each with a server-side copy of its monitor as
// background: the server shows them the instant they are mapped, no client paints anything. Being the
// same X client as the overlays, their keyboard grab simply replaces the curtain's, with no gap between.
class X11Curtain final : public ScreenCurtain {
public:
    // How long the overlays' pages may take to take over before the curtain gives up and cancels.
    static constexpr guint kPagesDeadlineMs = 5000;
    // Constructed on the UI thread.
    X11Curtain();
    ~X11Curtain() override;

    void set_input_handler(std::function<void(const CurtainInput&)> handler) override;
    Result<std::vector<Bytes>> freeze(const std::vector<Rect>& monitors) override;
    void lift(const Rect& monitor) override;
    void lift_all() override;

private:
    struct Copy {
        Rect monitor;
        unsigned long window = 0;
        unsigned long pixmap = 0;
    };
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    void remove(Copy& copy);
    void let_go_of_input();
    bool handle(void* xevent);

    UiThread ui_;
    x11::PixelReader reader_;
    std::function<void(const CurtainInput&)> handler_;
    // UI thread only.
    std::vector<Copy> copies_;
    Point origin_;
    bool pointer_held_ = false;
    guint watchdog_ = 0;
};

}  // namespace veltrox
