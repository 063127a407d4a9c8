/*
 * Captures KWin's outputs as raw pixels: the session bus carries the request and a description of
 * the image, a pipe carries the image itself. The reader walks the Wayland outputs, skips those
 * outside the wanted rectangle and captures the others one by one. Each capture lends KWin the
 * write end of a new pipe, checks the described type, format and size, then drains the read end
 * and reorders the bytes. The checks must come before the read, since they bound the buffer it
 * allocates. One output that fails makes the whole read fail.
 */
#include "linux/kwin_screenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gio/gunixfdlist.h>

#include <cstring>

#include "linux/errno_text.h"
#include "linux/wayland_outputs.h"

namespace veltrox {

namespace {

constexpr const char* kKWinName = "org.kde.KWin";
constexpr const char* kScreenShotPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kScreenShotInterface = "org.kde.KWin.ScreenShot2";
// QImage's numbers for the two layouts KWin hands out: 32-bit words 0xAARRGGBB, straight or premultiplied.
constexpr guint32 kFormatArgb32 = 5;
constexpr guint32 kFormatArgb32Premultiplied = 6;
constexpr guint32 kFormatRgb32 = 4;
// No output is this large; a header past it is refused before anything is allocated.
constexpr guint32 kMaxSide = 32768;
// Bounds the D-Bus call and, separately, each wait for more pipe data, so a slow but steady
// transfer may take longer in total.
constexpr int kCallTimeoutMs = 5000;

// Closes its descriptor at the end of the scope, so each early return of a capture gives back both
// pipe ends; -1 means nothing is left to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads the pipe to its end or until `size` bytes; KWin writes from a thread of its own meanwhile.
Result<Bytes> read_exactly(int fd, size_t size) {
    Bytes data(size);
    size_t done = 0;
    while (done < size) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kCallTimeoutMs);
        if (polled == 0) return fail("KWin이 화면 내용을 보내지 않았습니다");
        if (polled < 0) {
            if (errno == EINTR) continue;
            return fail("KWin 화면 읽기 실패: " + errno_text());
        }
        // A pipe read may return far less than asked for, so `done` marks where the next piece
        // goes.
        const ssize_t n = ::read(fd, data.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("KWin 화면 읽기 실패: " + errno_text());
        // Reading 0 bytes means that all write ends are closed: the rest of the image can no
        // longer come.
        if (n == 0) return fail("KWin이 보낸 화면 내용이 짧습니다");
        done += static_cast<size_t>(n);
    }
    return data;
}

// g_variant_lookup matches the exact type only, so the number is tried as unsigned, then as
// signed. A missing key or a negative value gives 0, which the caller refuses for width, height,
// stride and format alike.
guint32 lookup_u32(GVariant* results, const char* key) {
    guint32 value = 0;
    if (!g_variant_lookup(results, key, "u", &value)) {
        gint32 signed_value = 0;
        if (g_variant_lookup(results, key, "i", &signed_value) && signed_value > 0) value = static_cast<guint32>(signed_value);
    }
    return value;
}

// KWin's 0xAARRGGBB words (little-endian B, G, R, A) into RGBA with alpha 255: a screen is opaque, and
// an unpremultiplied copy of an opaque pixel is the pixel itself.
Bytes to_raw_capture(const Bytes& data, guint32 width, guint32 height, guint32 stride) {
    // The cast widens the product before it can overflow 32 bits: 32768 × 32768 × 4 is already
    // 2^32. A 1920×1080 screen takes 8 + 8294400 bytes.
    Bytes raw(8 + static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < 4; ++i) {
        raw[i] = static_cast<uint8_t>(width >> (8 * i));
        raw[4 + i] = static_cast<uint8_t>(height >> (8 * i));
    }
    uint8_t* out = raw.data() + 8;
    for (guint32 y = 0; y < height; ++y) {
        // Rows start `stride` bytes apart, which may be more than width * 4; the padding at the
        // end of a row is never copied.
        const uint8_t* in = data.data() + static_cast<size_t>(y) * stride;
        for (guint32 x = 0; x < width; ++x, in += 4, out += 4) {
            // The word 0xFF102030 lies in memory as 30 20 10 FF and leaves as 10 20 30 FF.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    }
    return raw;
}

}  // namespace

// Any value of the Version property counts as a yes, an error or a timeout as a no. NO_AUTO_START
// keeps the question from launching KWin.
bool kwin_screenshot_offered(GDBusConnection* bus, int timeout_ms) {
    GVariant* version = g_dbus_connection_call_sync(bus, kKWinName, kScreenShotPath, "org.freedesktop.DBus.Properties",
                                                    "Get", g_variant_new("(ss)", kScreenShotInterface, "Version"),
                                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms,
                                                    nullptr, nullptr);
    if (!version) return false;
    g_variant_unref(version);
    return true;
}

Result<Bytes> kwin_capture_screen(GDBusConnection* bus, const std::string& output_name) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return fail("KWin 화면 읽기 실패: " + errno_text());
    Fd read_end{ends[0]}, write_end{ends[1]};
    GUnixFDList* fds = g_unix_fd_list_new();
    GError* error = nullptr;
    // The list keeps a duplicate of the write end, so the original stays ours to close. `handle`
    // is an index into the list, not a descriptor, and is what the `h` argument carries.
    const int handle = g_unix_fd_list_append(fds, write_end.fd, &error);
    if (handle < 0) {
        g_object_unref(fds);
        std::string text = error->message;
        g_error_free(error);
        return fail("KWin 화면 읽기 실패: " + text);
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // The output's own pixels, not its size in the compositor's scaled units.
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    GVariant* answer = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, kKWinName, kScreenShotPath, kScreenShotInterface, "CaptureScreen",
        g_variant_new("(sa{sv}h)", output_name.c_str(), &options, handle), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, fds, nullptr, nullptr, &error);
    g_object_unref(fds);
    // Our copy of the write end must go, or the pipe never ends for the reader.
    ::close(write_end.fd);
    // Keeps the destructor from closing the number again, when it may already belong to another
    // file.
    write_end.fd = -1;
    if (!answer) {
        // The remote error name is part of the message until the strip below removes it, so it has
        // to be read first.
        gchar* remote = g_dbus_error_get_remote_error(error);
        const bool refused = remote && std::strstr(remote, "NoAuthorized");
        g_free(remote);
        g_dbus_error_strip_remote_error(error);
        std::string text = error->message;
        g_error_free(error);
        if (refused) return fail(kKWinNotAuthorizedText);
        return fail("KWin 화면 읽기 실패: " + text);
    }
    GVariant* results = nullptr;
    g_variant_get(answer, "(@a{sv})", &results);
    const gchar* type = "";
    g_variant_lookup(results, "type", "&s", &type);
    // `&s` only points into `results`, so the text is copied before the variant is released.
    const std::string kind = type;
    const guint32 width = lookup_u32(results, "width"), height = lookup_u32(results, "height");
    const guint32 stride = lookup_u32(results, "stride"), format = lookup_u32(results, "format");
    g_variant_unref(results);
    g_variant_unref(answer);
    if (kind != "raw") return fail("KWin이 알 수 없는 형식으로 답했습니다: " + kind);
    if (format != kFormatArgb32 && format != kFormatArgb32Premultiplied && format != kFormatRgb32)
        return fail("KWin이 알 수 없는 픽셀 형식으로 답했습니다: " + std::to_string(format));
    // The side limits are tested first, so width * 4 cannot overflow. A stride below it (7680 for
    // 1920 pixels) would let the copy run past the last row.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || stride < width * 4)
        return fail("KWin이 보낸 화면 크기가 잘못되었습니다: " + std::to_string(width) + "×" + std::to_string(height));
    auto data = read_exactly(read_end.fd, static_cast<size_t>(stride) * height);
    if (!data) return fail(data.error());
    return to_raw_capture(*data, width, height, stride);
}

Result<std::vector<OutputShot>> KWinScreenshotReader::read(const std::optional<Rect>& within) {
    auto connection = wl::Connection::open();
    if (!connection) return fail(connection.error());
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return fail("KWin 화면 읽기 실패: 세션 버스에 연결할 수 없습니다");
    std::vector<OutputShot> shots;
    Status failed;
    for (const wl::Output& output : (*connection)->outputs()) {
        const GrabMonitor monitor = (*connection)->monitor(output);
        if (within && !monitor_meets(monitor, *within)) continue;
        auto pixels = kwin_capture_screen(bus, output.name);
        if (!pixels) {
            // Leaves the loop instead of returning, so that the bus reference is still released
            // below.
            failed = fail(pixels.error());
            break;
        }
        shots.push_back({monitor, std::move(*pixels)});
    }
    g_object_unref(bus);
    // A default Status is a success, so this fires only when the loop stored an error; shots taken
    // before it are dropped.
    if (!failed) return fail(failed.error());
    return shots;
}

}  // namespace veltrox
