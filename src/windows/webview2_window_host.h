#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/window_host.h"
#include "windows/webview2_com.h"
#include "windows/win32_ui_thread.h"
#include "windows/win32_window_system.h"

namespace veltrox {

class WebView2Scheme;

// Win32 windows with one WebView2 controller each, every view in one environment (one browser
// process). What pages see is decided by the scheme; where the windows go and who has the keyboard,
// by the window system. Views are made as the environment is ready; a window is usable at once.
class WebView2WindowHost final : public WindowHost {
public:
    // Runs on `ui`'s thread; start-up has already checked the runtime (webview2_runtime_check).
    explicit WebView2WindowHost(Win32UiThread& ui);
    ~WebView2WindowHost() override;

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

private:
    struct HostWindow {
        std::string label;
        std::string query;  // what the page was loaded with, to load it again
        HWND window = nullptr;
        WindowAttributes attributes;
        ComRef<ICoreWebView2Controller> controller;
        ComRef<ICoreWebView2> view;
        bool parked = false;
        bool resting = false;
        Point target;  // where a parked window goes when shown
        Size size;     // the size last asked for
    };

    // All of these run on the UI thread.
    HostWindow* find(const std::string& label);
    HostWindow* find(HWND window);
    Result<HostWindow*> require(const std::string& label);
    std::optional<std::string> label_of(ICoreWebView2* view);
    void start_environment();
    void make_view(HostWindow& w);
    void on_view_made(const std::string& label, ICoreWebView2Controller* controller);
    void load_page(HostWindow& w);
    void park(HostWindow& w);
    void fit_view(HostWindow& w);
    Status set_opacity(const std::string& label, double opacity);
    void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void recover_pages(bool browser_gone);

    Win32UiThread& ui_;
    std::unique_ptr<Win32WindowSystem> system_;
    std::unique_ptr<WebView2Scheme> scheme_;
    ComRef<ICoreWebView2Environment> environment_;
    std::string environment_error_;  // why there is no environment, once that is known
    bool environment_pending_ = false;
    std::map<std::string, HostWindow> windows_;
    PagesLostSink pages_lost_;
    bool recovering_ = false;  // one recovery for every view of the one browser
    bool com_ready_ = false;
};

}  // namespace veltrox
