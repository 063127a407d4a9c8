#pragma once
#include <map>
#include <memory>
#include <mutex>

#include "linux/wayland_outputs.h"
#include "linux/wayland_window_system.h"
#include "platform/input.h"

struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace veltrox {

// The pointer moved and the wheel turned through the compositor's virtual pointer (wlroots), on a private
// connection. Its place is read from where the app's own windows last saw it: nothing else tells a client.
class WaylandVirtualPointer final : public Input {
public:
    explicit WaylandVirtualPointer(std::shared_ptr<PointerTrack> seen);
    ~WaylandVirtualPointer() override;
    Result<Point> cursor_position() override;
    Status set_cursor_position(Point at) override;
    Status wheel(int notches) override;

private:
    Status open();
    void close();
    // The pointer of the output that holds `at`, and that output's place; made on first use.
    Result<std::pair<zwlr_virtual_pointer_v1*, GrabMonitor>> pointer_at(Point at);
    Status settle();

    std::shared_ptr<PointerTrack> seen_;
    std::mutex mutex_;
    std::unique_ptr<wl::Connection> connection_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    uint32_t manager_version_ = 0;
    std::map<size_t, zwlr_virtual_pointer_v1*> pointers_;  // by output index
    std::optional<Point> last_moved_;

    friend struct VirtualPointerGlobals;
};

}  // namespace veltrox
