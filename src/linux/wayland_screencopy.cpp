/*
 * Copies the compositor's outputs into shared memory and returns each as an RGBA shot with its
 * monitor's place. The read opens a connection, starts one Frame per wanted output and waits until
 * the compositor has described every buffer. It then checks and maps all the buffers, requests all
 * the copies and waits again before converting. The listener callbacks only set fields in a Frame,
 * and the two waits watch those fields. One failing output fails the whole read, so a caller never
 * gets a partial desktop.
 */
#include "linux/wayland_screencopy.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include <wayland-client.h>

#include "base/raw_capture.h"
#include "linux/errno_text.h"
#include "linux/rgba_pixels.h"
#include "linux/wayland_outputs.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace veltrox {

namespace {

// Given to each of the two waits separately, so the description and the copy have a full limit
// each.
constexpr std::chrono::milliseconds kCopyLimit{5000};
// Far beyond any real output, and small enough that sizes never overflow.
constexpr int64_t kMaxBufferBytes = int64_t{1} << 31;

// One output's capture and what it owns. The listener holds this object's address, so it must not
// move while its protocol object lives.
struct Frame {
    const wl::Output* output = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    // The size, stride and format mean nothing until `offered` is set. The stride is in bytes per
    // row.
    uint32_t format = 0, width = 0, height = 0, stride = 0;
    // Version 3 lists every buffer kind and ends with buffer_done; earlier ones send one shm buffer.
    bool offered = false, described = false, y_invert = false, ready = false, failed = false;
    // True with `offered` still false when a version 3 compositor lists only GPU buffers, so the
    // two flags are tested separately.
    bool described_enough() const {
        return zwlr_screencopy_frame_v1_get_version(frame) >= 3 ? described : offered;
    }
    // Null until mmap succeeds. MAP_FAILED is never stored here, so the destructor's null test is
    // enough.
    void* mapped = nullptr;
    size_t size = 0;
    wl_buffer* buffer = nullptr;

    // Each handle is tested because a read can stop at any stage, for instance after the capture
    // request but before a buffer exists.
    ~Frame() {
        if (buffer) wl_buffer_destroy(buffer);
        if (mapped) munmap(mapped, size);
        if (frame) zwlr_screencopy_frame_v1_destroy(frame);
    }
};

Frame* frame_of(void* data) { return static_cast<Frame*>(data); }

// libwayland aborts when an event arrives for a null handler, so the events not used here still
// need empty functions.
const zwlr_screencopy_frame_v1_listener kFrameListener = {
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height, uint32_t stride) {
            Frame* f = frame_of(data);
            f->format = format;
            f->width = width;
            f->height = height;
            f->stride = stride;
            f->offered = true;
        },
    .flags = [](void* data, zwlr_screencopy_frame_v1*,
                uint32_t flags) { frame_of(data)->y_invert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT; },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) { frame_of(data)->ready = true; },
    .failed = [](void* data, zwlr_screencopy_frame_v1*) { frame_of(data)->failed = true; },
    .damage = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    .buffer_done = [](void* data, zwlr_screencopy_frame_v1*) { frame_of(data)->described = true; },
};

// The channels of the 32-bit little-endian formats we read; none for the others.
std::optional<PixelLayout> layout_of(uint32_t format) {
    // These formats are defined as little-endian words, so a big-endian host has to swap the bytes
    // before the shifts apply.
    constexpr bool swap = std::endian::native != std::endian::little;
    switch (format) {
        case WL_SHM_FORMAT_ARGB8888:
        // The numbers are the bit positions of red, green and blue: in the word 0x00112233 red is
        // 0x11, green 0x22 and blue 0x33.
        case WL_SHM_FORMAT_XRGB8888: return PixelLayout{16, 8, 0, swap};
        case WL_SHM_FORMAT_ABGR8888:
        case WL_SHM_FORMAT_XBGR8888: return PixelLayout{0, 8, 16, swap};
        default: return std::nullopt;
    }
}

// Needs the fields of the buffer event. On success the mapping and the buffer belong to the Frame,
// while the descriptor and the pool are gone.
Status make_buffer(wl_shm* shm, Frame& f) {
    const int64_t size = int64_t{f.stride} * f.height;
    // A row needs four bytes per pixel: a width of 1920 takes a stride of at least 7680, and a
    // larger one means padding at the row's end.
    if (f.width == 0 || f.height == 0 || f.stride < int64_t{f.width} * 4 || size > kMaxBufferBytes)
        return fail("컴포지터가 알린 화면 버퍼 크기가 맞지 않습니다");
    int fd = memfd_create("veltrox-screencopy", MFD_CLOEXEC);
    if (fd < 0) return fail(errno_text("memfd_create"));
    // A new memfd has length zero, and touching a mapping past the file's end raises SIGBUS, so it
    // is sized before mmap.
    if (ftruncate(fd, size) != 0) {
        // Saved first because close may overwrite errno.
        int error = errno;
        close(fd);
        return fail(errno_text("ftruncate", error));
    }
    void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        int error = errno;
        close(fd);
        return fail(errno_text("mmap", error));
    }
    // Stored before the Wayland objects are made, so from here on the destructor unmaps it.
    f.mapped = mapped;
    f.size = static_cast<size_t>(size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    f.buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(f.width), static_cast<int32_t>(f.height),
                                         static_cast<int32_t>(f.stride), f.format);
    // The buffer keeps the pool's memory alive on the compositor's side, and the mapping here
    // outlasts the descriptor, so neither is needed further.
    wl_shm_pool_destroy(pool);
    close(fd);
    return {};
}

// Rows from the top, RGBA, alpha 255, whatever the compositor's channel order and row direction.
Bytes to_raw(const Frame& f, const PixelLayout& layout) {
    Bytes raw = raw_capture_room(f.width, f.height);
    const ServerPixels pixels{static_cast<const uint8_t*>(f.mapped), f.stride, f.width, f.height, f.y_invert};
    // The pixels go after the header room at the front of the raw capture.
    convert_to_rgba(pixels, layout, raw.data() + kRawCaptureHeader);
    return raw;
}

}  // namespace

// Without `within` every output is read. With it, only those that meet the rectangle are, and none
// meeting it gives an empty list, not an error.
Result<std::vector<OutputShot>> ScreencopyReader::read(const std::optional<Rect>& within) {
    auto connection = wl::Connection::open();
    if (!connection) return fail(connection.error());
    wl::Connection& c = **connection;
    if (!c.screencopy() || !c.shm()) return fail("컴포지터가 화면 복사(wlr-screencopy)를 제공하지 않습니다");

    // Declared after the connection so that it is destroyed first: the Frame destructors send
    // requests on that connection.
    std::vector<std::unique_ptr<Frame>> frames;
    for (const wl::Output& output : c.outputs()) {
        if (within && !monitor_meets(c.monitor(output), *within)) continue;
        auto f = std::make_unique<Frame>();
        f->output = &output;
        // The 0 leaves the cursor out of the picture.
        f->frame = zwlr_screencopy_manager_v1_capture_output(c.screencopy(), 0, output.output);
        zwlr_screencopy_frame_v1_add_listener(f->frame, &kFrameListener, f.get());
        frames.push_back(std::move(f));
    }
    if (frames.empty()) return std::vector<OutputShot>{};

    // One wait covers all outputs. A failed frame counts as finished, so it cannot hold the wait
    // until the limit; the loop below reports it.
    auto offered = c.dispatch_until(
        [&] {
            for (auto& f : frames)
                if (!f->described_enough() && !f->failed) return false;
            return true;
        },
        kCopyLimit);
    if (!offered) return fail(offered.error());
    // Every buffer is checked and made before the first copy request, so a bad output stops the
    // read with nothing copied.
    for (auto& f : frames) {
        if (f->failed) return fail("화면을 복사하지 못했습니다: " + f->output->name);
        // No shared-memory buffer on offer: the compositor would copy only into GPU buffers.
        if (!f->offered) return fail("컴포지터가 화면을 공유 메모리로 복사하지 않습니다: " + f->output->name);
        if (!layout_of(f->format))
            return fail("지원하지 않는 화면 형식입니다: " + f->output->name + " 0x" + [&] {
                // Eight hex digits and the terminating zero.
                char hex[9];
                std::snprintf(hex, sizeof hex, "%08x", f->format);
                return std::string(hex);
            }());
        if (auto made = make_buffer(c.shm(), *f); !made) return fail(made.error());
    }
    // All copies go out in one flush, so the compositor fills them from the same frame.
    for (auto& f : frames) zwlr_screencopy_frame_v1_copy(f->frame, f->buffer);
    // The mapped pixels may be read only after `ready`; before that the compositor may still be
    // writing them.
    auto copied = c.dispatch_until(
        [&] {
            for (auto& f : frames)
                if (!f->ready && !f->failed) return false;
            return true;
        },
        kCopyLimit);
    if (!copied) return fail(copied.error());

    std::vector<OutputShot> shots;
    for (auto& f : frames) {
        if (f->failed) return fail("화면을 복사하지 못했습니다: " + f->output->name);
        GrabMonitor m = c.monitor(*f->output);
        // The shot pairs the monitor's rectangle with the pixels, so the two must agree: a
        // 1920x1080 copy for a 2560x1440 monitor is refused.
        if (f->width != m.width || f->height != m.height)
            return fail("화면 복사의 크기가 모니터와 맞지 않습니다: " + f->output->name);
        // The pixels are converted into memory of their own, so the shots outlive the mappings
        // released on return.
        shots.push_back({m, to_raw(*f, *layout_of(f->format))});
    }
    return shots;
}

}  // namespace veltrox
