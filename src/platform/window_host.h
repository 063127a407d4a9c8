#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/call.h"
#include "base/rect.h"
#include "base/result.h"

namespace veltrox {

struct WindowAttributes {
    std::string title;
    Size size{800, 600};  // physical pixels
    bool frameless = true;
    bool always_on_top = true;
    bool skip_taskbar = true;
    bool resizable = true;
    bool shadow = false;
    bool transparent = false;
    bool takes_focus_on_show = true;
    bool excluded_from_capture = false;
    // A primary-button drag anywhere in the page moves the window (the window manager's move);
    // a click that does not move still reaches the page.
    bool drags_window = false;
    // Covers one monitor exactly, above panels and every other window.
    bool covers_monitor = false;
};

struct Monitor {
    Rect rect;  // global physical pixels
    double scale = 1.0;
    std::string name;
};

// The answer to a page the app did not make, or a window it does not know, calling in.
inline constexpr const char* kForeignWindowText = "이 창에서는 명령을 쓸 수 없습니다";

// Receives every page command; `reply` may be called from any thread.
using CommandSink = std::function<void(Call, std::function<void(Answer)> reply)>;
// Receives an event a page emitted: (sending label, event name, payload); an error refuses it.
using PageEventSink = std::function<Status(const std::string&, const std::string&, const Json&)>;

// Called on the UI thread when the pages' web process has ended (a crash, or killed for its memory):
// the host has already let go of the keyboard and pointer and put the overlays away, and reloads every
// page once this returns.
using PagesLostSink = std::function<void(const std::string& reason)>;

// Labelled windows, one web view each, on the page document. Every operation
// may be called from any thread; positions and sizes are physical pixels of
// the virtual desktop.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Set once before the first window is created.
    virtual void set_page_handlers(CommandSink commands, PageEventSink events) = 0;
    virtual void set_pages_lost_handler(PagesLostSink handler) = 0;

    // `query` is appended to the page document, e.g. "view=overlay" or "".
    virtual Status create_window(const std::string& label, const std::string& query,
                                 const WindowAttributes& attributes) = 0;
    virtual bool has_window(const std::string& label) = 0;
    virtual std::vector<std::string> list_windows() = 0;
    virtual Status show(const std::string& label) = 0;
    virtual Status hide(const std::string& label) = 0;
    // A hidden monitor-covering window may rest: its page stops drawing until it is woken or shown, so an
    // overlay made at start holds no screen-sized drawing buffers until the first capture. Waking takes
    // the page a moment, so a capture wakes its overlays before anything else. Other windows are not affected.
    virtual Status set_resting(const std::string& label, bool resting) = 0;
    virtual Status set_position(const std::string& label, Point at) = 0;
    virtual Status set_size(const std::string& label, Size size) = 0;
    virtual Result<Point> get_position(const std::string& label) = 0;
    virtual Result<Size> get_size(const std::string& label) = 0;
    virtual Result<double> scale_factor(const std::string& label) = 0;
    virtual Status focus(const std::string& label) = 0;
    virtual Status set_ignore_mouse(const std::string& label, bool ignore) = 0;
    // Queued, not awaited.
    virtual void close(const std::string& label) = 0;
    // Errors are ignored.
    virtual void destroy(const std::string& label) = 0;

    virtual Result<std::vector<Monitor>> monitors() = 0;

    // Broadcasts an event to every page; fire-and-forget.
    virtual void emit(const std::string& event, const Json& payload) = 0;

    // Runs `job` on the UI thread without waiting for it.
    virtual void post(std::function<void()> job) = 0;
    // Runs the event loop on the calling thread until quit; returns the exit code.
    virtual int run() = 0;
    virtual void quit(int exit_code) = 0;
};

}  // namespace veltrox
