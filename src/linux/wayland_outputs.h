#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/screen_grab.h"

struct wl_display;
struct wl_registry;
struct wl_output;
struct wl_shm;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_screencopy_manager_v1;

namespace veltrox::wl {

struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    uint32_t global = 0;
    std::string name;
    // Where the compositor lays the output out, in its logical units.
    int32_t logical_x = 0, logical_y = 0, logical_w = 0, logical_h = 0;
    bool has_logical = false;
    // The current mode, in the output's own pixels before its transform.
    int32_t mode_w = 0, mode_h = 0;
    int32_t scale = 1;
    int32_t transform = 0;
};

// A private client connection of its own, so nothing done here ever waits on the toolkit's
// connection or the UI thread: the globals the compositor advertises and its outputs, read at open.
class Connection {
public:
    static Result<std::unique_ptr<Connection>> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return display_; }
    bool advertises(const std::string& interface) const { return interfaces_.contains(interface); }
    const std::vector<Output>& outputs() const { return outputs_; }
    wl_shm* shm() const { return shm_; }
    zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }

    // Dispatches this connection's events until `done` holds, the deadline passes or the connection fails.
    Status dispatch_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // Each output in global physical pixels: its logical position times its scale (as the toolkit
    // places windows), its size the mode's pixels as the output shows them.
    GrabMonitor monitor(const Output& output) const;

private:
    Connection() = default;
    Status connection_error(const char* doing) const;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zxdg_output_manager_v1* xdg_manager_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    std::set<std::string> interfaces_;
    std::vector<Output> outputs_;
    bool listed_ = false;

    friend struct Listeners;
};

}  // namespace veltrox::wl
