/*
 * Moves the pointer and turns the wheel by sending requests to a wlroots virtual pointer. Both
 * actions take the mutex, open the connection on first use, pick the device of the output
 * concerned, send their events and wait for a round trip. If that wait fails, everything is closed
 * and the next action connects anew. Reading the position never connects: it takes the shared
 * track's last sighting first, then the last place this object moved the pointer to.
 */
#include "linux/wayland_virtual_pointer.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace veltrox {

namespace {

constexpr int kMaxNotches = 10000;
// The step a wheel notch scrolls in Wayland's axis units, as the compositors' own mice send it.
constexpr double kNotchAxis = 15.0;
// The limit of one round trip, both when connecting and after each action.
constexpr std::chrono::milliseconds kAnswerLimit{2000};
constexpr const char* kNoVirtualPointerText = "이 데스크톱에서는 포인터를 움직일 수 없습니다";

// Event times are 32-bit milliseconds with no fixed starting point, so the cut to 32 bits, which
// wraps after about 49.7 days, is acceptable.
uint32_t now_ms() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The right and bottom edges are excluded, so neighbours never both claim a point: a monitor at x
// 1920 and 1920 wide holds 1920 to 3839. The sums are 64-bit so that a far edge cannot overflow.
bool holds(const GrabMonitor& m, Point at) {
    return at.x >= m.x && at.y >= m.y && int64_t{at.x} < int64_t{m.x} + m.width && int64_t{at.y} < int64_t{m.y} + m.height;
}

}  // namespace

// The registry handlers, kept in a friend struct so that plain C callbacks can fill the private
// members. `data` is the object that open() registered.
struct VirtualPointerGlobals {
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<WaylandVirtualPointer*>(data);
        const std::string_view which = interface;
        // With several seats the first one announced is kept.
        if (which == wl_seat_interface.name && !self->seat_) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
            // Binding above the advertised version is a protocol error, and nothing newer than 2
            // is used here: an offer of 3 binds 2, an offer of 1 binds 1. pointer_at picks its
            // request by this number.
            self->manager_version_ = std::min<uint32_t>(version, 2);
            self->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, self->manager_version_));
        }
    }
    static void global_remove(void*, wl_registry*, uint32_t) {}
};

WaylandVirtualPointer::WaylandVirtualPointer(std::shared_ptr<PointerTrack> seen) : seen_(std::move(seen)) {}

WaylandVirtualPointer::~WaylandVirtualPointer() { close(); }

// Destroys the devices before their manager and drops the connection last, since the destroy
// requests need it. Works from a half-opened state too, and nulls the members so that open() can
// start over. Callers other than the destructor hold the mutex.
void WaylandVirtualPointer::close() {
    for (auto& [index, pointer] : pointers_) zwlr_virtual_pointer_v1_destroy(pointer);
    pointers_.clear();
    if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    manager_ = nullptr;
    seat_ = nullptr;
    registry_ = nullptr;
    connection_.reset();
}

// A round trip: the compositor handles requests in order, so the answer shows that everything sent
// earlier has been processed. Needs an open connection.
Status WaylandVirtualPointer::settle() {
    bool answered = false;
    wl_callback* sync = wl_display_sync(connection_->display());
    static const wl_callback_listener kDone = {
        .done = [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(sync, &kDone, &answered);
    Status done = connection_->dispatch_until([&] { return answered; }, kAnswerLimit);
    // Destroyed after a timeout as well, or a late answer would write to `answered` after this
    // function has returned.
    wl_callback_destroy(sync);
    return done;
}

// A set `connection_` marks the object as open, so repeated calls return at once. Each failure
// path leaves it unset, and the next call tries again.
Status WaylandVirtualPointer::open() {
    if (connection_) return {};
    auto opened = wl::Connection::open();
    if (!opened) return fail(opened.error());
    connection_ = std::move(*opened);
    registry_ = wl_display_get_registry(connection_->display());
    static const wl_registry_listener kListener = {.global = VirtualPointerGlobals::global,
                                                   .global_remove = VirtualPointerGlobals::global_remove};
    wl_registry_add_listener(registry_, &kListener, this);
    // The globals are announced before the round trip's answer, so a manager or seat still null
    // afterwards is one the compositor does not offer.
    if (Status listed = settle(); !listed) {
        close();
        return listed;
    }
    if (!manager_ || !seat_) {
        close();
        return fail(kNoVirtualPointerText);
    }
    return {};
}

// Needs an open connection. Where outputs overlap, the first listed wins; a point outside them all
// is an error and is not clamped to the nearest.
Result<std::pair<zwlr_virtual_pointer_v1*, GrabMonitor>> WaylandVirtualPointer::pointer_at(Point at) {
    const auto& outputs = connection_->outputs();
    for (size_t i = 0; i < outputs.size(); ++i) {
        const GrabMonitor monitor = connection_->monitor(outputs[i]);
        if (!holds(monitor, at)) continue;
        // The lookup inserts a null entry on first use, which is filled below and reused by later
        // calls.
        auto& pointer = pointers_[i];
        // Bound to its output, a pointer's absolute motion lands on that output's own pixels.
        if (!pointer)
            pointer = manager_version_ >= 2 ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
                                                  manager_, seat_, outputs[i].output)
                                            : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
        return std::make_pair(pointer, monitor);
    }
    return fail("그 위치에는 화면이 없습니다: " + std::to_string(at.x) + ", " + std::to_string(at.y));
}

Result<Point> WaylandVirtualPointer::cursor_position() {
    // The track has its own lock, so this answer does not wait behind a move or a wheel turn in
    // progress.
    if (auto last = seen_ ? seen_->last() : std::nullopt) return *last;
    std::lock_guard<std::mutex> held(mutex_);
    if (last_moved_) return *last_moved_;
    return fail("포인터 위치를 알 수 없습니다");
}

Status WaylandVirtualPointer::set_cursor_position(Point at) {
    std::lock_guard<std::mutex> held(mutex_);
    if (Status opened = open(); !opened) return opened;
    auto pointer = pointer_at(at);
    if (!pointer) return fail(pointer.error());
    auto [device, monitor] = *pointer;
    // Absolute motion is given as a place within an extent: for 2000,300 on a 1920x1080 monitor at
    // 1920,0 this sends 80,300 of 1920x1080. pointer_at has matched the monitor to the point, so
    // neither difference is negative.
    zwlr_virtual_pointer_v1_motion_absolute(device, now_ms(), static_cast<uint32_t>(at.x - monitor.x),
                                            static_cast<uint32_t>(at.y - monitor.y), monitor.width, monitor.height);
    // The frame event closes the group; compositors apply the motion when it arrives.
    zwlr_virtual_pointer_v1_frame(device);
    if (Status sent = settle(); !sent) {
        close();
        return sent;
    }
    // Recorded only after the round trip, so a failed move leaves the earlier position standing.
    // The track is told too, because cursor_position asks it first.
    last_moved_ = at;
    if (seen_) seen_->seen_at(at);
    return {};
}

// Positive counts scroll away from the user. Zero sends no wheel events but still connects and
// makes the round trip.
Status WaylandVirtualPointer::wheel(int notches) {
    // A runaway count would flood the compositor for minutes.
    if (notches > kMaxNotches || notches < -kMaxNotches)
        return fail("휠 칸 수가 너무 큽니다: " + std::to_string(notches));
    std::lock_guard<std::mutex> held(mutex_);
    if (Status opened = open(); !opened) return opened;
    // Where the pointer is, so the notches reach the window under it as a real wheel's would.
    auto pointer = pointer_at(last_moved_.value_or(Point{}));
    if (!pointer) return fail(pointer.error());
    zwlr_virtual_pointer_v1* device = pointer->first;
    // Wayland counts a turn towards the user as positive.
    const int step = notches > 0 ? -1 : 1;
    for (int i = 0; i < std::abs(notches); ++i) {
        const uint32_t time = now_ms();
        // Each notch gets its own source, step and frame, so it arrives as a separate wheel click
        // and not as one long scroll.
        zwlr_virtual_pointer_v1_axis_source(device, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(device, time, WL_POINTER_AXIS_VERTICAL_SCROLL,
                                              wl_fixed_from_double(step * kNotchAxis), step);
        zwlr_virtual_pointer_v1_frame(device);
    }
    if (Status sent = settle(); !sent) {
        close();
        return sent;
    }
    return {};
}

}  // namespace veltrox
