/*
 * Reads the current clipboard through the wlroots data-control protocol, which needs no window or
 * focus. Each read opens a connection of its own and makes two round trips, the first to find the
 * seat and the manager, the second to learn the clipboard's offer and its types. The caller's pick
 * then chooses a type, and the owner writes the value into a pipe that read_pipe empties. The
 * listeners fill one Session, which must outlive all dispatching and be destroyed before the
 * connection.
 */
#include "linux/wayland_clipboard_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>

#include "linux/errno_text.h"
#include "linux/wayland_outputs.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace veltrox {

namespace {

constexpr const char* kNoDataControlText = "이 데스크톱에서는 다른 프로그램의 클립보드를 읽을 수 없습니다";
constexpr const char* kSilentOwnerText = "클립보드 주인이 응답하지 않습니다";

// What one read session learns from the compositor: the offers and which of them is the clipboard.
struct Session {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;
    zwlr_data_control_offer_v1* selection = nullptr;
    bool answered = false;

    ~Session() {
        // Every offer announced is freed here, also those that never became the selection. Objects
        // go in the reverse order of their making, with the manager and seat after the device made
        // from them.
        for (auto& [offer, types] : offers) zwlr_data_control_offer_v1_destroy(offer);
        if (device) zwlr_data_control_device_v1_destroy(device);
        if (manager) zwlr_data_control_manager_v1_destroy(manager);
        if (seat) wl_seat_destroy(seat);
    }
};

const zwlr_data_control_offer_v1_listener kOfferListener = {
    .offer = [](void* data, zwlr_data_control_offer_v1* offer, const char* type) {
        static_cast<Session*>(data)->offers[offer].push_back(type);
    },
};

const zwlr_data_control_device_v1_listener kDeviceListener = {
    .data_offer = [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        // The bare lookup creates an empty entry, so an offer that never names a type is still
        // destroyed with the session.
        static_cast<Session*>(data)->offers[offer];
        // Attached inside this event, because the offer's types arrive right behind it and would
        // otherwise be lost.
        zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, data);
    },
    .selection = [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        // Null when the clipboard is empty; read checks for that.
        static_cast<Session*>(data)->selection = offer;
    },
    .finished = [](void*, zwlr_data_control_device_v1*) {},
    .primary_selection = [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
};

const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
            auto* session = static_cast<Session*>(data);
            const std::string_view which = interface;
            // Only the first seat is bound, so with several seats the clipboard read is that
            // one's.
            if (which == wl_seat_interface.name && !session->seat)
                session->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            else if (which == zwlr_data_control_manager_v1_interface.name && !session->manager)
                session->manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
                    registry, name, &zwlr_data_control_manager_v1_interface, std::min<uint32_t>(version, 2)));
        },
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

// The compositor answers a sync only after handling the requests before it, so when the callback
// fires, their events have been delivered too. The flag must outlive the call's dispatching, and
// destroying the callback keeps a late answer from writing to it.
Status round_trip(wl::Connection& connection, bool& answered, int limit_ms) {
    answered = false;
    wl_callback* sync = wl_display_sync(connection.display());
    static const wl_callback_listener kDone = {
        .done = [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(sync, &kDone, &answered);
    Status done = connection.dispatch_until([&] { return answered; }, std::chrono::milliseconds(limit_ms));
    wl_callback_destroy(sync);
    return done;
}

struct PipeValue {
    Bytes bytes;
    bool over_limit = false;
};

// The owner writes the value into the pipe and closes it; a silent owner or one past the cap ends the read.
Result<PipeValue> read_pipe(int fd, uint64_t max_bytes, int step_timeout_ms) {
    PipeValue value;
    char buffer[64 * 1024];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The timeout starts anew for each wait, so it limits silence and not the whole transfer;
        // an owner that keeps sending is not cut off.
        const int polled = ::poll(&ready, 1, step_timeout_ms);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return fail("클립보드를 읽지 못했습니다: " + errno_text(errno));
        if (polled == 0) return fail(kSilentOwnerText);
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("클립보드를 읽지 못했습니다: " + errno_text(errno));
        // The end of the pipe is the only sign that the value is complete.
        if (n == 0) return value;
        // Checked before the bytes are added, and a value of exactly the limit passes: at 100, 60
        // + 40 is kept and 60 + 41 is not.
        if (value.bytes.size() + static_cast<uint64_t>(n) > max_bytes) {
            value.bytes.clear();
            value.bytes.shrink_to_fit();
            // Passing the cap is a success with no bytes and this flag set, so the caller can tell
            // it from an empty value or a failure.
            value.over_limit = true;
            return value;
        }
        value.bytes.insert(value.bytes.end(), buffer, buffer + n);
    }
}

}  // namespace

WaylandClipboardReader::WaylandClipboardReader(int step_timeout_ms) : step_timeout_ms_(step_timeout_ms) {}

Result<std::optional<ClipboardImage>> WaylandClipboardReader::read(const TypePick& pick, uint64_t max_bytes) {
    auto opened = wl::Connection::open();
    if (!opened) return fail(opened.error());
    wl::Connection& connection = **opened;
    // Declared after the connection, so its objects go before the connection closes.
    auto session = std::make_unique<Session>();
    wl_registry* registry = wl_display_get_registry(connection.display());
    wl_registry_add_listener(registry, &kRegistryListener, session.get());
    Status listed = round_trip(connection, session->answered, step_timeout_ms_);
    // The bound seat and manager live on without the registry, which has served its purpose after
    // this one listing.
    wl_registry_destroy(registry);
    if (!listed) return fail(listed.error());
    if (!session->manager || !session->seat) return fail(kNoDataControlText);

    session->device = zwlr_data_control_manager_v1_get_data_device(session->manager, session->seat);
    zwlr_data_control_device_v1_add_listener(session->device, &kDeviceListener, session.get());
    // The device tells the current clipboard, with every type of it, before this round trip ends.
    if (Status told = round_trip(connection, session->answered, step_timeout_ms_); !told) return fail(told.error());
    // An empty clipboard, like one with no type that pick wants, is a success without a value, not
    // an error.
    if (!session->selection) return std::optional<ClipboardImage>{};
    auto type = pick(session->offers[session->selection]);
    if (!type) return std::optional<ClipboardImage>{};

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail("클립보드를 읽지 못했습니다: " + errno_text(errno));
    zwlr_data_control_offer_v1_receive(session->selection, type->c_str(), pipe_fds[1]);
    // The request and the pipe's write end leave with this flush. Our own copy is closed right
    // after, because while it stays open read_pipe would never see the end of the value.
    const int flushed = wl_display_flush(connection.display());
    ::close(pipe_fds[1]);
    if (flushed < 0) {
        ::close(pipe_fds[0]);
        return fail("클립보드를 읽지 못했습니다: " + errno_text(errno));
    }
    auto value = read_pipe(pipe_fds[0], max_bytes, step_timeout_ms_);
    ::close(pipe_fds[0]);
    if (!value) return fail(value.error());
    return std::optional<ClipboardImage>(ClipboardImage{*type, std::move(value->bytes), value->over_limit});
}

}  // namespace veltrox
