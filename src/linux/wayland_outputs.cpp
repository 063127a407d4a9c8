/*
 * Opens a private Wayland connection, gathers the advertised globals and the outputs' geometry,
 * and turns that geometry into monitors in physical pixels. Opening takes two round trips: the
 * first fills the list of globals and binds the ones needed, the second lets the output listeners
 * fill in each Output. Those listeners hold raw pointers into the output vector, so the vector
 * must not grow once they are attached. Later waiting goes through one dispatch loop with a
 * deadline, which callers can also use with their own condition.
 */
#include "linux/wayland_outputs.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <wayland-client.h>

#include "linux/errno_text.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace veltrox::wl {

namespace {

// Bounds the second round trip in open(), the one that waits for the outputs' details.
constexpr std::chrono::milliseconds kOpenLimit{2000};

Output* output_of(void* data) { return static_cast<Output*>(data); }

// Each event the bound version can send needs a handler, even an empty one, because libwayland
// aborts on a null listener entry.
const wl_output_listener kOutputListener = {
    .geometry =
        [](void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
           int32_t transform) {
            Output* o = output_of(data);
            o->transform = transform;
            // Where xdg-output is missing, the output's own position in the compositor's space stands in.
            if (!o->has_logical) {
                o->logical_x = x;
                o->logical_y = y;
            }
        },
    .mode =
        [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
            // An output may announce several modes; only the one flagged current describes what it
            // shows now.
            if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
            output_of(data)->mode_w = width;
            output_of(data)->mode_h = height;
        },
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output*, int32_t factor) { output_of(data)->scale = std::max(1, factor); },
    .name = [](void* data, wl_output*, const char* name) { output_of(data)->name = name; },
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kXdgOutputListener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
            output_of(data)->logical_x = x;
            output_of(data)->logical_y = y;
            output_of(data)->has_logical = true;
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
            output_of(data)->logical_w = width;
            output_of(data)->logical_h = height;
        },
    .done = [](void*, zxdg_output_v1*) {},
    .name = [](void* data, zxdg_output_v1*, const char* name) {
        // The name from wl_output wins whichever event comes first: this one only fills a gap,
        // while the other overwrites.
        if (output_of(data)->name.empty()) output_of(data)->name = name;
    },
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace

// Declared outside the unnamed namespace because Connection befriends wl::Listeners; a struct
// inside it would be a different type without access to the private members.
struct Listeners {
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<Connection*>(data);
        // Names are recorded even for globals that aren't bound below, which is what lets
        // advertises() answer for any interface.
        self->interfaces_.insert(interface);
        const std::string_view which = interface;
        // Outputs arriving later are left out: the listeners hold the addresses of those listed.
        if (which == wl_output_interface.name && !self->listed_) {
            Output output;
            output.global = name;
            // The version is capped at 4, the highest whose events kOutputListener handles; asking
            // for more than the compositor advertises would be a protocol error, hence the
            // minimum.
            output.output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min<uint32_t>(version, 4)));
            self->outputs_.push_back(output);
        } else if (which == wl_shm_interface.name) {
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (which == zxdg_output_manager_v1_interface.name) {
            self->xdg_manager_ = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 3)));
        } else if (which == zwlr_screencopy_manager_v1_interface.name) {
            self->screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_screencopy_manager_v1_interface, std::min<uint32_t>(version, 3)));
        }
    }
    static void global_remove(void*, wl_registry*, uint32_t) {}
};

namespace {
const wl_registry_listener kRegistryListener = {.global = Listeners::global, .global_remove = Listeners::global_remove};
}  // namespace

Result<std::unique_ptr<Connection>> Connection::open() {
    std::unique_ptr<Connection> self(new Connection());
    self->display_ = wl_display_connect(nullptr);
    if (!self->display_) return fail("Wayland 디스플레이에 연결하지 못했습니다: " + errno_text(errno));
    self->registry_ = wl_display_get_registry(self->display_);
    // The registry keeps this raw pointer, so the Connection has to stay at one heap address;
    // handing over the unique_ptr doesn't move the object.
    wl_registry_add_listener(self->registry_, &kRegistryListener, self.get());
    if (wl_display_roundtrip(self->display_) < 0) return fail(self->connection_error("listing the globals").error());
    self->listed_ = true;
    for (Output& output : self->outputs_) {
        // Attached only now that the vector is complete: during the listing, a push_back could
        // have reallocated it and left earlier listeners with dangling addresses.
        wl_output_add_listener(output.output, &kOutputListener, &output);
        if (self->xdg_manager_) {
            output.xdg = zxdg_output_manager_v1_get_xdg_output(self->xdg_manager_, output.output);
            zxdg_output_v1_add_listener(output.xdg, &kXdgOutputListener, &output);
        }
    }
    // One round trip brings wl_output's first burst and xdg-output's answers.
    bool answered = false;
    // The compositor handles requests in order, so this callback fires after the replies to the
    // requests above. A plain wl_display_roundtrip would wait without a deadline.
    wl_callback* sync = wl_display_sync(self->display_);
    static const wl_callback_listener kDone = {
        .done = [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(sync, &kDone, &answered);
    auto read = self->dispatch_until([&] { return answered; }, kOpenLimit);
    // Destroyed before either return, since its listener data points at a local variable.
    wl_callback_destroy(sync);
    if (!read) return fail(read.error());
    return self;
}

Connection::~Connection() {
    if (!display_) return;
    // Proxies go before the connection they belong to, and each xdg output before its wl_output.
    // Null checks let this also clean up after an open() that failed halfway.
    for (Output& output : outputs_) {
        if (output.xdg) zxdg_output_v1_destroy(output.xdg);
        if (output.output) wl_output_destroy(output.output);
    }
    if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
    if (xdg_manager_) zxdg_output_manager_v1_destroy(xdg_manager_);
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

Status Connection::connection_error(const char* doing) const {
    int code = wl_display_get_error(display_);
    // With no recorded display error, EPIPE stands in so that the message never reports success as
    // the cause.
    return fail(std::string("Wayland 연결이 끊어졌습니다 (") + doing + "): " + errno_text(code ? code : EPIPE));
}

// The condition is tested before the deadline, so one that already holds succeeds even with a zero
// limit. Handlers run on the calling thread, inside the dispatch calls.
Status Connection::dispatch_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (wl_display_dispatch_pending(display_) < 0) return connection_error("reading events");
        if (done()) break;
        // Reading may be announced only while the queue is empty, so waiting events are dispatched
        // until the call succeeds. From then on each path must either read or cancel, or other
        // threads reading this display could block.
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) return connection_error("reading events");
        }
        // EAGAIN means the socket's send buffer is full; the unsent requests stay queued and the
        // next turn flushes again.
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return connection_error("sending requests");
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            wl_display_cancel_read(display_);
            return fail("컴포지터가 제때 응답하지 않았습니다");
        }
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left.count()));
        // Neither a timeout nor an interrupting signal ends the wait here: the loop goes round,
        // tests the condition once more and lets the deadline check decide.
        if (ready <= 0) {
            wl_display_cancel_read(display_);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return fail("Wayland 연결을 기다리지 못했습니다: " + errno_text(errno));
            continue;
        }
        // This only moves events from the socket into the queue; the next turn's dispatch runs
        // their handlers.
        if (wl_display_read_events(display_) < 0) return connection_error("reading events");
    }
    return {};
}

GrabMonitor Connection::monitor(const Output& output) const {
    // A quarter turn shows the mode on its side.
    const bool sideways = output.transform % 2 == 1;
    // Odd transforms are the quarter turns, flipped or not: a 1920x1080 mode with transform 1
    // becomes 1080x1920. An output without a current mode yields 0x0.
    const uint32_t width = static_cast<uint32_t>(std::max(0, sideways ? output.mode_h : output.mode_w));
    const uint32_t height = static_cast<uint32_t>(std::max(0, sideways ? output.mode_w : output.mode_h));
    GrabMonitor m;
    m.width = width;
    m.height = height;
    m.scale = static_cast<float>(output.scale);
    // Positions use the integer factor even when the reported scale turns out fractional: logical
    // x 1920 at factor 2 gives 3840.
    m.x = output.logical_x * output.scale;
    m.y = output.logical_y * output.scale;
    // A 2880-pixel-wide output with a logical width of 1920 and an integer factor of 2 reports
    // 2880 / 1920 = 1.5. Without a positive logical width the integer factor stays, which also
    // avoids dividing by zero.
    if (output.has_logical) {
        // Fractional scaling shows only as a logical size smaller than the mode divided by the factor.
        if (output.logical_w > 0) m.scale = static_cast<float>(width) / static_cast<float>(output.logical_w);
    }
    return m;
}

}  // namespace veltrox::wl
