/*
 * Asks sway for its layout tree over a Unix socket and turns the on-screen windows of other
 * processes into rectangles in physical pixels. visible_windows picks the socket path, ask_tree
 * makes one request and reads one answer, and sway_visible_windows walks the parsed tree output by
 * output, with collect gathering each output's windows front-most first. No connection or tree is
 * kept between calls. A failed exchange or an answer that does not parse gives an empty list, so a
 * caller cannot tell it from a screen without windows.
 */
#include "linux/sway_window_list.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "linux/deadline_socket_io.h"

namespace veltrox {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr uint32_t kGetTree = 4;
// Six bytes of magic, then two 32-bit numbers, payload length and message type: 14 bytes in both
// directions.
constexpr size_t kHeaderSize = sizeof kMagic + 8;
// A tree of thousands of windows is a few megabytes; more is not an answer to trust.
constexpr uint32_t kMaxAnswer = 64u << 20;
constexpr auto kTimeout = std::chrono::seconds(2);

// Gives nothing unless all four numbers are integers and the size is positive. The numbers are
// read as 64-bit so that the range checks come before the narrowing casts.
std::optional<Rect> rect_of(const Json& node, const char* key) {
    auto found = node.find(key);
    if (found == node.end() || !found->is_object()) return std::nullopt;
    auto number = [&](const char* name) -> std::optional<int64_t> {
        auto v = found->find(name);
        if (v == found->end() || !v->is_number_integer()) return std::nullopt;
        return v->get<int64_t>();
    };
    auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0 || *w > INT32_MAX || *h > INT32_MAX) return std::nullopt;
    if (*x < INT32_MIN || *x > INT32_MAX || *y < INT32_MIN || *y > INT32_MAX) return std::nullopt;
    return Rect{static_cast<int32_t>(*x), static_cast<int32_t>(*y), static_cast<uint32_t>(*w), static_cast<uint32_t>(*h)};
}

// The pointer leads into the caller's tree and is good only as long as that tree is.
const Json* children(const Json& node, const char* key) {
    auto found = node.find(key);
    return found != node.end() && found->is_array() ? &*found : nullptr;
}

std::string text_of(const Json& node, const char* key) {
    auto found = node.find(key);
    return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A window is a node with a process behind it; containers that only split their space have none.
bool is_view(const Json& node) {
    auto pid = node.find("pid");
    return pid != node.end() && pid->is_number_integer();
}

// Appends in stacking order: floating children from last to first, then tiled ones, and the node
// itself after everything inside it. Floating windows A, B beside tiled C come out as B, A, C.
void collect(const Json& node, long own_pid, std::vector<Rect>& found) {
    // Floating windows lie above the tiled ones, the last one on top.
    if (const Json* floating = children(node, "floating_nodes"))
        for (auto it = floating->rbegin(); it != floating->rend(); ++it) collect(*it, own_pid, found);
    if (const Json* tiled = children(node, "nodes"))
        for (const Json& child : *tiled) collect(child, own_pid, found);
    if (!is_view(node)) return;
    auto visible = node.find("visible");
    if (visible == node.end() || !visible->is_boolean() || !visible->get<bool>()) return;
    // is_view has already shown that the pid is there and is an integer, which this unguarded
    // lookup relies on.
    if (node["pid"].get<int64_t>() == own_pid) return;
    if (auto rect = rect_of(node, "rect")) found.push_back(*rect);
}

IoEnd read_exactly(int fd, char* into, size_t size, Deadline deadline) {
    size_t done = 0;
    while (done < size) {
        if (IoEnd ready = wait_ready(fd, POLLIN, deadline); ready != IoEnd::done) return ready;
        ssize_t n = ::recv(fd, into + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means sway closed the socket before the promised bytes came, so a short answer
        // counts as a failure.
        if (n <= 0) return IoEnd::failed;
        done += static_cast<size_t>(n);
    }
    return IoEnd::done;
}

std::optional<std::string> ask_tree(const std::string& path) {
    sockaddr_un address{};
    // The path must be shorter than the array: the zeroed address then supplies the terminator
    // that memcpy does not copy.
    if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> answer;
    const Deadline deadline = std::chrono::steady_clock::now() + kTimeout;
    char header[kHeaderSize];
    std::memcpy(header, kMagic, sizeof kMagic);
    // A payload length of zero, since the request has no body, then the type, both in the
    // machine's own byte order.
    const uint32_t request[2] = {0, kGetTree};
    std::memcpy(header + sizeof kMagic, request, sizeof request);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send_all_before(fd, std::string_view(header, sizeof header), deadline) == IoEnd::done &&
        read_exactly(fd, header, sizeof header, deadline) == IoEnd::done &&
        std::memcmp(header, kMagic, sizeof kMagic) == 0) {
        uint32_t reply[2];
        std::memcpy(reply, header + sizeof kMagic, sizeof reply);
        // The length is checked before the string is allocated, so a wrong header cannot ask for
        // gigabytes.
        if (reply[1] == kGetTree && reply[0] <= kMaxAnswer) {
            std::string text(reply[0], '\0');
            if (read_exactly(fd, text.data(), text.size(), deadline) == IoEnd::done) answer = std::move(text);
        }
    }
    ::close(fd);
    return answer;
}

}  // namespace

std::vector<Rect> sway_visible_windows(const Json& tree, long own_pid) {
    std::vector<Rect> physical;
    const Json* top = tree.is_object() ? children(tree, "nodes") : nullptr;
    if (!top) return physical;
    std::optional<Point> origin;
    for (const Json& output : *top) {
        // The scratchpad's stand-in output holds no window on screen.
        if (text_of(output, "type") != "output" || text_of(output, "name").starts_with("__")) continue;
        auto layout = rect_of(output, "rect");
        if (!layout) continue;
        auto scale = output.find("scale");
        // The toolkit's monitors count whole scale factors, and so does everything placed on them.
        const double s = scale != output.end() && scale->is_number() ? scale->get<double>() : 1.0;
        // A scale of 1.5 becomes 2, so an 800 wide window is reported as 1600. The floor of 1
        // covers a scale of zero or less.
        const int64_t f = std::max(1, static_cast<int>(std::ceil(s)));
        // Set once, by the first real output with a usable rectangle. If that one lies at x 1920
        // with factor 2, the origin is 3840, and its window at x 2000 lands at 4000 - 3840 = 160.
        if (!origin) origin = Point{static_cast<int32_t>(layout->x * f), static_cast<int32_t>(layout->y * f)};
        std::vector<Rect> windows;
        collect(output, own_pid, windows);
        // Scaled by its own workspace's output, even where it reaches past that output.
        for (const Rect& r : windows)
            physical.push_back(Rect{static_cast<int32_t>(r.x * f - origin->x), static_cast<int32_t>(r.y * f - origin->y),
                                    static_cast<uint32_t>(r.w * f), static_cast<uint32_t>(r.h * f)});
    }
    return physical;
}

SwayWindowList::SwayWindowList(std::string socket_path) : socket_path_(std::move(socket_path)) {}

std::vector<Rect> SwayWindowList::visible_windows() {
    std::string path = socket_path_;
    if (path.empty())
        if (const char* named = std::getenv("SWAYSOCK")) path = named;
    auto answer = ask_tree(path);
    if (!answer) return {};
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line tests.
    Json tree = Json::parse(*answer, nullptr, false);
    if (tree.is_discarded()) return {};
    return sway_visible_windows(tree, static_cast<long>(::getpid()));
}

}  // namespace veltrox
