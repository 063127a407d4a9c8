#pragma once
#include <mutex>
#include <vector>

#include "base/rect.h"
#include "base/result.h"

// Kept opaque so users of this header do not inherit Xlib's macros.
typedef struct _XDisplay Display;

namespace veltrox::x11 {

// A monitor in root-window coordinates, as RandR reports it.
struct RootMonitor {
    Rect rect;
    bool primary = false;
};

// One private X connection, opened on first use, for one facility; never GDK's.
// Xlib errors raised while a lease is held are recorded instead of ending the process.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Exclusive use of the display for the holder's thread.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Display* display() const { return display_; }
        // Round-trips, then tells whether any request since the last call failed.
        bool failed_since_last_check();

    private:
        friend class Connection;
        Lease(std::unique_lock<std::mutex> lock, Display* display);
        std::unique_lock<std::mutex> lock_;
        Display* display_ = nullptr;
    };

    Result<Lease> lease();

private:
    std::mutex mutex_;
    Display* display_ = nullptr;
};

// RandR monitors (primary flagged), or the whole root window when RandR has none.
std::vector<RootMonitor> root_monitors(Display* display);

// Where the primary monitor's top-left sits on the root window: global = root - origin.
Point primary_origin(const std::vector<RootMonitor>& monitors);

// The root window's current size (fresh from the server, so it follows RandR changes).
Result<Size> root_size(Display* display);

}  // namespace veltrox::x11
