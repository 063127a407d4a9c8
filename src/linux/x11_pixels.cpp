/*
 * Copies a rectangle of an X drawable into a raw capture: a header's room followed by RGBA pixels.
 * A read first tries a shared-memory image, which stays in place for the next read of the same
 * size, and falls back to a plain XGetImage request when that fails. Both paths end in the same
 * conversion, which rejects pixel formats it cannot map. X errors arrive asynchronously, so each
 * attempt is bracketed by two calls to the error check: one to discard older failures, one to
 * judge the attempt.
 */
#include "linux/x11_pixels.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <string>

#include "base/raw_capture.h"
#include "linux/rgba_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#undef Status

namespace veltrox::x11 {

// The shared-memory image, kept while grabs keep the same size.
struct PixelReader::SharedImage {
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo info{};
    bool attached = false;

    // The detach is synced before shmdt so that the server has let go of the segment first. This
    // needs a live display, so the image must be destroyed before the connection closes.
    ~SharedImage() {
        if (attached) {
            XShmDetach(display, &info);
            XSync(display, False);
        }
        if (image) XDestroyImage(image);
        if (info.shmaddr && info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
    }
};

namespace {

// Only 8-bit channels in 32-bit pixels are supported: what 24/32-bit TrueColor servers give.
Result<PixelLayout> pixel_layout(const XImage* image, const Visual* visual) {
    if (visual->c_class != TrueColor) return fail("지원하지 않는 화면 형식입니다 (TrueColor가 아닙니다)");
    if (image->bits_per_pixel != 32 || (image->depth != 24 && image->depth != 32))
        return fail("지원하지 않는 화면 형식입니다 (깊이 " + std::to_string(image->depth) + ", 픽셀당 " +
                    std::to_string(image->bits_per_pixel) + "비트)");
    // Gives the bit position of a channel, or -1 unless the mask is exactly one whole byte.
    // 0xff0000 has 16 trailing zeros and shifts down to 0xff, giving 16; 0x7e0 shifts down to 0x3f
    // and is refused.
    auto shift_of = [](unsigned long mask) -> int {
        if (mask == 0 || mask > 0xffffffffUL) return -1;
        int shift = std::countr_zero(mask);
        return (mask >> shift) == 0xff && shift % 8 == 0 ? shift : -1;
    };
    // The last field is true when the image's byte order differs from the host's.
    PixelLayout layout{shift_of(visual->red_mask), shift_of(visual->green_mask), shift_of(visual->blue_mask),
                       (image->byte_order == LSBFirst) != (std::endian::native == std::endian::little)};
    if (layout.red < 0 || layout.green < 0 || layout.blue < 0)
        return fail("지원하지 않는 화면 형식입니다 (채널 마스크)");
    return layout;
}

Result<Bytes> to_raw_capture(const XImage* image, const Visual* visual) {
    auto layout = pixel_layout(image, visual);
    if (!layout) return fail(layout.error());
    Bytes raw = raw_capture_room(static_cast<uint32_t>(image->width), static_cast<uint32_t>(image->height));
    const ServerPixels pixels{reinterpret_cast<const uint8_t*>(image->data),
                              static_cast<size_t>(image->bytes_per_line), static_cast<uint32_t>(image->width),
                              static_cast<uint32_t>(image->height)};
    // Pixels start after the header; rows are stepped by bytes_per_line, which may include
    // padding.
    convert_to_rgba(pixels, *layout, raw.data() + kRawCaptureHeader);
    return raw;
}

}  // namespace

PixelReader::PixelReader(std::function<bool()> failed_since_last_check) : failed_(std::move(failed_since_last_check)) {}

PixelReader::~PixelReader() = default;

void PixelReader::release() { shared_.reset(); }

Result<Bytes> PixelReader::read(Display* display, unsigned long drawable, int x, int y, uint32_t width,
                                uint32_t height) {
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const int depth = DefaultDepth(display, DefaultScreen(display));

    if (shm_usable_ && !XShmQueryExtension(display)) shm_usable_ = false;
    if (shm_usable_ && shared_ &&
        (shared_->image->width != static_cast<int>(width) || shared_->image->height != static_cast<int>(height)))
        shared_.reset();
    if (shm_usable_ && !shared_) {
        auto fresh = std::make_unique<SharedImage>();
        fresh->display = display;
        fresh->image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &fresh->info, width, height);
        if (fresh->image) {
            fresh->info.shmid =
                shmget(IPC_PRIVATE, static_cast<size_t>(fresh->image->bytes_per_line) * height, IPC_CREAT | 0600);
            if (fresh->info.shmid >= 0) {
                fresh->info.shmaddr = fresh->image->data = static_cast<char*>(shmat(fresh->info.shmid, nullptr, 0));
                fresh->info.readOnly = False;
                if (fresh->info.shmaddr != reinterpret_cast<char*>(-1)) {
                    // Clears earlier errors, so the check after XShmAttach speaks for the attach
                    // alone. That check also waits for the server to attach before the segment is
                    // marked for removal below.
                    failed_();
                    fresh->attached = XShmAttach(display, &fresh->info) && !failed_();
                }
                // Marked for removal at once, so it goes away with its last user even after a crash.
                shmctl(fresh->info.shmid, IPC_RMID, nullptr);
            }
        }
        if (fresh->attached) {
            shared_ = std::move(fresh);
        } else {
            // A remote server or a refused segment: the plain request still works.
            fresh.reset();
            // Lasts for the reader's lifetime: later reads go straight to XGetImage.
            shm_usable_ = false;
        }
    }
    if (shared_) {
        failed_();
        if (XShmGetImage(display, drawable, shared_->image, x, y, AllPlanes) && !failed_())
            return to_raw_capture(shared_->image, visual);
        // Possibly a transient failure (the root resized meanwhile): retry shared memory next time.
        shared_.reset();
    }

    failed_();
    XImage* image = XGetImage(display, drawable, x, y, width, height, AllPlanes, ZPixmap);
    // An image can come back even though an error was recorded, so it is freed before failing.
    if (!image || failed_()) {
        if (image) XDestroyImage(image);
        return fail("화면을 읽을 수 없습니다");
    }
    auto raw = to_raw_capture(image, visual);
    XDestroyImage(image);
    return raw;
}

}  // namespace veltrox::x11
