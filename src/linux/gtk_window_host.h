#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "linux/ui_thread.h"
#include "linux/window_system.h"
#include "platform/window_host.h"

namespace veltrox {

class AppScheme;
class WebViewFactory;

// GTK3 windows with one WebKitGTK web view each, all related views in one web process. What pages
// see is decided here; where the windows go and who has the keyboard, by the window system.
class GtkWindowHost final : public WindowHost {
public:
    // `extension_dir` holds the web-process extension that receives large answers.
    GtkWindowHost(std::filesystem::path extension_dir, std::unique_ptr<WindowSystem> window_system);
    ~GtkWindowHost() override;

    void set_page_handlers(CommandSink commands, PageEventSink events) override;
    void set_pages_lost_handler(PagesLostSink handler) override;
    Status create_window(const std::string& label, const std::string& query,
                         const WindowAttributes& attributes) override;
    bool has_window(const std::string& label) override;
    std::vector<std::string> list_windows() override;
    Status show(const std::string& label) override;
    Status hide(const std::string& label) override;
    Status set_resting(const std::string& label, bool resting) override;
    Status set_position(const std::string& label, Point at) override;
    Status set_size(const std::string& label, Size size) override;
    Result<Point> get_position(const std::string& label) override;
    Result<Size> get_size(const std::string& label) override;
    Result<double> scale_factor(const std::string& label) override;
    Status focus(const std::string& label) override;
    Status set_ignore_mouse(const std::string& label, bool ignore) override;
    void close(const std::string& label) override;
    void destroy(const std::string& label) override;
    Result<std::vector<Monitor>> monitors() override;
    void emit(const std::string& event, const Json& payload) override;
    void post(std::function<void()> job) override;
    int run() override;
    void quit(int exit_code) override;

    // The web view of a window; use it on the UI thread only.
    Result<WebKitWebView*> web_view(const std::string& label);

private:
    struct HostWindow {
        std::string label;
        std::string query;  // what the page was loaded with, to load it again
        GtkWindow* window = nullptr;
        WebKitWebView* view = nullptr;
        WindowAttributes attributes;
        // Monitor-covering windows stay mapped off-screen while "hidden", so their
        // page keeps rendering and a show never reveals an old frame.
        bool parked = false;
        Point target;  // where a parked window goes when shown, physical
        Size size;     // the size last asked for, physical
    };

    // All of these run on the UI thread.
    HostWindow* find(const std::string& label);
    Result<HostWindow*> require(const std::string& label);
    std::optional<std::string> label_of(WebKitWebView* view);
    HostWindow& add_window(const std::string& label, const std::string& query, const WindowAttributes& attributes);
    void forget(GtkWindow* window);
    void park(HostWindow& w);
    void release_memory_soon();
    Status set_opacity(const std::string& label, double opacity);
    void on_web_process_ended(const std::string& reason);
    void recover_pages();

    UiThread ui_;
    std::unique_ptr<WindowSystem> system_;
    std::unique_ptr<AppScheme> scheme_;
    std::unique_ptr<WebViewFactory> views_;
    std::map<std::string, HostWindow> windows_;
    PagesLostSink pages_lost_;
    bool recovering_ = false;  // one recovery for every view of the one web process
    bool release_pending_ = false;
    GMainLoop* loop_ = nullptr;
    int exit_code_ = 0;
};

}  // namespace veltrox
