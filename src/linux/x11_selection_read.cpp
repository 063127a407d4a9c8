/*
 * Fetches the clipboard's target list, or one target's value, from the program that owns it. open
 * creates the window that receives the answers, convert asks the owner to write to a property of
 * that window, and shape_of sizes the property before its value is read. A plain value is taken in
 * one read, an INCR one chunk by chunk. The object holds the connection's lease for its whole
 * life, and each wait for the owner is bounded by the step timeout.
 */
#include "linux/x11_selection_read.h"

#include <poll.h>

#include <chrono>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace veltrox::x11 {

namespace {

constexpr const char* kNoAnswerText = "클립보드 프로그램이 응답하지 않습니다";
constexpr const char* kBadValueText = "클립보드 데이터 형식이 올바르지 않습니다";
// A list of targets longer than this is not a real owner's.
constexpr unsigned long kMaxTargetsBytes = 64 * 1024;

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Waits for an event that `wanted` accepts; false when none came within `timeout_ms`.
template <typename Wanted>
bool wait_for(Display* display, int timeout_ms, XEvent* event, Wanted wanted) {
    // A fixed deadline, so events that are read and rejected do not prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Drained before polling: an event Xlib has already read into its queue would not make the
        // socket readable, and poll would sleep through it. Events that are not wanted are lost
        // here.
        while (XPending(display) > 0) {
            XNextEvent(display, event);
            if (wanted(*event)) return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

struct PropertyShape {
    Atom type = None;
    int format = 0;
    unsigned long bytes = 0;
};

// The property's type, format and size, its value left unread.
PropertyShape shape_of(Display* display, Window window, Atom property) {
    PropertyShape shape;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    // Asking for zero length returns no value and leaves the full size in the bytes-after field; a
    // missing property gives type None and format 0.
    XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &shape.type, &shape.format, &items,
                       &shape.bytes, &data);
    if (data) XFree(data);
    return shape;
}

// Reads and deletes a property of 8-bit items, appending them to `out`.
bool take_bytes(Display* display, Window window, Atom property, unsigned long size, Bytes& out) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, rounded up: 5 bytes ask for (5 + 3) / 4 = 2. The server
    // deletes the property only when nothing is left unread.
    if (XGetWindowProperty(display, window, property, 0, static_cast<long>((size + 3) / 4), True, AnyPropertyType,
                           &type, &format, &items, &after, &data) != Success)
        return false;
    const bool whole = format == 8 && after == 0;
    if (whole && data) out.insert(out.end(), data, data + items);
    if (data) XFree(data);
    return whole;
}

}  // namespace

Result<SelectionRead> SelectionRead::open(Connection& connection, int step_timeout_ms) {
    auto lease = connection.lease();
    if (!lease) return fail(lease.error());
    Display* display = lease->display();
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Without this mask no PropertyNotify arrives and chunked transfers would time out.
    XSelectInput(display, window, PropertyChangeMask);
    if (lease->failed_since_last_check()) return fail("클립보드를 읽을 창을 만들 수 없습니다");
    return SelectionRead(std::move(*lease), window, step_timeout_ms);
}

SelectionRead::SelectionRead(Connection::Lease lease, unsigned long window, int step_timeout_ms)
    : lease_(std::move(lease)), window_(window), step_timeout_ms_(step_timeout_ms) {}

SelectionRead::SelectionRead(SelectionRead&& other) noexcept
    : lease_(std::move(other.lease_)), window_(other.window_), step_timeout_ms_(other.step_timeout_ms_) {
    // Keeps the moved-from object from destroying the window through a lease it no longer holds.
    other.window_ = 0;
}

SelectionRead::~SelectionRead() {
    // An owner still sending chunks meets a missing window and gives up.
    if (window_) XDestroyWindow(lease_.display(), window_);
}

Result<bool> SelectionRead::convert(unsigned long target) {
    Display* display = lease_.display();
    const Atom property = atom(display, "VELTROX_SELECTION");
    // A value left from an earlier request must not be read as the answer to this one.
    XDeleteProperty(display, window_, property);
    XConvertSelection(display, atom(display, "CLIPBOARD"), target, property, window_, CurrentTime);
    XFlush(display);
    XEvent event;
    const bool answered = wait_for(display, step_timeout_ms_, &event, [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window_;
    });
    if (!answered) return fail(kNoAnswerText);
    // None is the owner's refusal, which is no error here: targets turns it into an empty list,
    // value into a failure.
    return event.xselection.property != None;
}

Result<std::vector<std::string>> SelectionRead::targets() {
    Display* display = lease_.display();
    std::vector<std::string> names;
    if (XGetSelectionOwner(display, atom(display, "CLIPBOARD")) == None) return names;
    auto converted = convert(atom(display, "TARGETS"));
    if (!converted) return fail(converted.error());
    if (!*converted) return names;
    const Atom property = atom(display, "VELTROX_SELECTION");
    const PropertyShape shape = shape_of(display, window_, property);
    if (shape.format != 32 || shape.bytes > kMaxTargetsBytes) return fail(kBadValueText);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window_, property, 0, static_cast<long>(shape.bytes / 4), True, XA_ATOM, &type,
                           &format, &count, &after, &data) != Success)
        return fail(kBadValueText);
    std::vector<char*> atom_names(count, nullptr);
    // Xlib stores each 32-bit item in a long, the size of Atom, so the data can be passed as an
    // Atom array.
    if (count > 0) XGetAtomNames(display, reinterpret_cast<Atom*>(data), static_cast<int>(count), atom_names.data());
    if (data) XFree(data);
    for (char* name : atom_names) {
        if (!name) continue;
        names.emplace_back(name);
        XFree(name);
    }
    lease_.failed_since_last_check();  // a bogus atom in the list is only skipped
    return names;
}

Result<SelectionValue> SelectionRead::value(const std::string& target, uint64_t max_bytes) {
    Display* display = lease_.display();
    auto converted = convert(atom(display, target.c_str()));
    if (!converted) return fail(converted.error());
    if (!*converted) return fail(kBadValueText);
    const Atom property = atom(display, "VELTROX_SELECTION");
    SelectionValue value;
    PropertyShape shape = shape_of(display, window_, property);
    if (shape.type != atom(display, "INCR")) {
        if (shape.format != 8) return fail(kBadValueText);
        value.over_limit = shape.bytes > max_bytes;
        // Over the limit, take_bytes is not run and the property is deleted unread: with max_bytes
        // 1000, a value of 1000 bytes is read and one of 1001 only flagged.
        if (value.over_limit || !take_bytes(display, window_, property, shape.bytes, value.bytes))
            XDeleteProperty(display, window_, property);
        if (!value.over_limit && value.bytes.size() != shape.bytes) return fail(kBadValueText);
        return value;
    }
    // A chunked transfer: each deletion of the property asks for the next chunk, an empty one ends it.
    XDeleteProperty(display, window_, property);
    XFlush(display);
    for (;;) {
        XEvent event;
        // Our own deletions raise PropertyNotify as well, with state PropertyDelete, hence the
        // test for a new value. The event for the INCR announcement itself precedes
        // SelectionNotify and was dropped while convert waited; taken here, it would look like the
        // empty last chunk.
        const bool arrived = wait_for(display, step_timeout_ms_, &event, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property &&
                   e.xproperty.state == PropertyNewValue;
        });
        if (!arrived) return fail(kNoAnswerText);
        shape = shape_of(display, window_, property);
        if (shape.bytes == 0) {
            XDeleteProperty(display, window_, property);
            return value;
        }
        if (shape.format != 8) return fail(kBadValueText);
        // Checked before the chunk is read: with 900 bytes held and a limit of 1000, a chunk of
        // 200 ends the read and the 900 are discarded.
        if (value.bytes.size() + shape.bytes > max_bytes) return SelectionValue{{}, true};
        if (!take_bytes(display, window_, property, shape.bytes, value.bytes)) return fail(kBadValueText);
        XFlush(display);
    }
}

}  // namespace veltrox::x11
