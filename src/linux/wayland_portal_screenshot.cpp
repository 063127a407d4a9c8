/*
 * Reads the outputs through the desktop portal, which delivers one picture of the whole desktop as
 * a file. The reader first takes the monitor layout from a short-lived Wayland connection, then
 * asks the portal, loads and deletes the file, decodes it as PNG and cuts one piece per monitor.
 * The portal replies in two stages, a request handle from the call and the real result in a later
 * signal, so the asking thread runs its own main context until that signal or a timeout arrives.
 * Any failing step ends the read with its error.
 */
#include "linux/wayland_portal_screenshot.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>

#include <gio/gio.h>
#include <png.h>
#include <unistd.h>

#include "base/raw_capture.h"
#include "linux/wayland_outputs.h"

namespace veltrox {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// A desktop that asks the user for permission first waits on them.
constexpr guint kAnswerLimitSeconds = 60;
constexpr size_t kMaxFileBytes = size_t{1} << 30;
// At 4 bytes a pixel this allows 2^28 * 4 bytes = 1 GiB of decoded pixels.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Filled by on_response and polled by the waiting loop on the same thread, so it needs no lock.
struct Answer {
    bool done = false;
    guint32 response = 2;
    std::string uri;
};

// Predicts the request object's path, so the signal can be subscribed to before the call returns
// it. A unique name of ":1.42" loses its colon and has its dot replaced, giving
// ".../request/1_42/" followed by the token.
std::string request_path(GDBusConnection* bus, const std::string& token) {
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GVariant* results = nullptr;
    // "@a{sv}" hands over a reference that must be released, while the "&s" lookup borrows from
    // it; the uri is therefore copied before the unref.
    g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
    const gchar* uri = nullptr;
    if (results && g_variant_lookup(results, "uri", "&s", &uri)) answer->uri = uri;
    if (results) g_variant_unref(results);
    answer->done = true;
}

// Takes ownership: the error is freed here, so callers must not touch it afterwards.
std::string gerror_text(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// Asks for one picture and waits for the answer on a context of this thread's own.
Result<std::string> take_screenshot() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return fail("세션 버스에 연결하지 못했습니다: " + gerror_text(error));
    // Shared by all threads, so two captures in one process never share a token and can't pick up
    // each other's answer.
    static std::atomic<unsigned> counter{0};
    const std::string token = "veltrox" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    const std::string path = request_path(bus, token);

    GMainContext* context = g_main_context_new();
    // GDBus delivers a signal on the context that was the thread's default at subscription, so
    // this push has to come first. A response that arrives during the blocking call below waits
    // there until the loop iterates.
    g_main_context_push_thread_default(context);
    Answer answer;
    // Subscribed before asking, so an answer that comes at once is not missed.
    guint subscription = g_dbus_connection_signal_subscribe(bus, kPortalName, "org.freedesktop.portal.Request",
                                                            "Response", path.c_str(), nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
        g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(kAnswerLimitSeconds * 1000), nullptr, &error);
    std::string failure;
    if (!reply) {
        failure = "화면 캡처 포털을 부르지 못했습니다: " + gerror_text(error);
    } else {
        g_variant_unref(reply);
        bool timed_out = false;
        // The wait for the signal has its own limit, counted after the call returns, so the two
        // stages together can take about 120 seconds. The source is attached to the private
        // context because that is the only one this loop runs.
        GSource* timeout = g_timeout_source_new_seconds(kAnswerLimitSeconds);
        g_source_set_callback(
            timeout, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &timed_out,
            nullptr);
        g_source_attach(timeout, context);
        while (!answer.done && !timed_out) g_main_context_iteration(context, TRUE);
        g_source_destroy(timeout);
        g_source_unref(timeout);
        if (!answer.done) failure = "화면 캡처 포털이 응답하지 않았습니다";
        else if (answer.response == 1) failure = "화면 캡처가 거절되었습니다";
        else if (answer.response != 0 || answer.uri.empty()) failure = "화면 캡처 포털이 실패했습니다";
    }
    // Success and failure both pass through this cleanup, which is why errors are collected in a
    // string instead of returned early. The subscription must end before the function does,
    // because it points at the answer on this stack frame.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(bus);
    if (!failure.empty()) return fail(failure);
    return answer.uri;
}

// The file the portal wrote, read within a cap and removed: each capture leaves nothing behind.
Result<Bytes> take_file(const std::string& uri) {
    gchar* file = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!file) return fail("화면 캡처 포털이 알린 파일을 찾지 못했습니다: " + uri);
    std::string path = file;
    g_free(file);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    if (in) {
        in.seekg(0, std::ios::end);
        auto length = in.tellg();
        in.seekg(0);
        // A failed tellg gives -1 and is rejected by the first test, before the cast could turn it
        // into a huge size.
        if (length > 0 && static_cast<size_t>(length) <= kMaxFileBytes) {
            bytes.resize(static_cast<size_t>(length));
            in.read(reinterpret_cast<char*>(bytes.data()), length);
            if (!in) bytes.clear();
        }
    }
    unlink(path.c_str());
    // Empty bytes stand for each way of failing: a file that didn't open, had no content, exceeded
    // the cap or was read short. The file has been unlinked by then in all of these cases.
    if (bytes.empty()) return fail("화면 캡처 파일을 읽지 못했습니다: " + path);
    return bytes;
}

Result<Bytes> decode_png(const Bytes& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Only the header is parsed at this point, so the dimensions can be checked before memory is
    // allocated for the pixels.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return fail(std::string("화면 캡처 파일을 풀지 못했습니다: ") + image.message);
    if (uint64_t{image.width} * image.height > kMaxPixels) {
        // Needed because the finishing call, which otherwise releases libpng's state, is skipped
        // on this path.
        png_image_free(&image);
        return fail("화면 캡처 파일이 너무 큽니다");
    }
    image.format = PNG_FORMAT_RGBA;
    Bytes raw = make_raw_capture(image.width, image.height);
    // A row stride of 0 asks libpng for tightly packed rows, which is how cut_raw steps through
    // the pixels after the header.
    if (!png_image_finish_read(&image, nullptr, raw.data() + kRawCaptureHeader, 0, nullptr))
        return fail(std::string("화면 캡처 파일을 풀지 못했습니다: ") + image.message);
    // A picture with alpha would otherwise show the desktop as see-through.
    for (size_t i = kRawCaptureHeader + 3; i < raw.size(); i += 4) raw[i] = 255;
    return raw;
}

}  // namespace

// The wanted area is ignored, as the interface permits: the portal's picture covers the whole
// desktop anyway.
Result<std::vector<OutputShot>> PortalScreenshotReader::read(const std::optional<Rect>&) {
    auto connection = wl::Connection::open();
    if (!connection) return fail(connection.error());
    std::vector<GrabMonitor> monitors;
    for (const wl::Output& output : (*connection)->outputs()) monitors.push_back((*connection)->monitor(output));
    // Closed before asking the portal, since only the copied monitors are needed and the answer
    // may take a while.
    connection->reset();
    // The caller decides what having no outputs means. Going on would leave the bounding box below
    // at its extreme starting values, whose difference overflows.
    if (monitors.empty()) return std::vector<OutputShot>{};

    auto uri = take_screenshot();
    if (!uri) return fail(uri.error());
    auto file = take_file(*uri);
    if (!file) return fail(file.error());
    auto picture = decode_png(*file);
    if (!picture) return fail(picture.error());
    auto size = raw_capture_size(*picture);

    // The picture spans the outputs' bounding box.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const GrabMonitor& m : monitors) {
        left = std::min<int64_t>(left, m.x);
        top = std::min<int64_t>(top, m.y);
        right = std::max<int64_t>(right, int64_t{m.x} + m.width);
        bottom = std::max<int64_t>(bottom, int64_t{m.y} + m.height);
    }
    // Outputs of 1920x1080 at x 0 and 2560x1440 at x 1920 need a picture of exactly 4480x1440. Any
    // other size means the layout and the pixels disagree, and the cuts below could be misplaced
    // or run past the buffer. Subtracting left and top makes the cuts relative to the picture, so
    // a monitor at x -1920 can start at column 0.
    if (size->width != right - left || size->height != bottom - top)
        return fail("화면 캡처의 크기가 모니터 배치와 맞지 않습니다: " + std::to_string(size->width) + "x" +
                    std::to_string(size->height));
    std::vector<OutputShot> shots;
    for (const GrabMonitor& m : monitors)
        shots.push_back({m, cut_raw(*picture, size->width, {static_cast<int32_t>(m.x - left),
                                                              static_cast<int32_t>(m.y - top), m.width, m.height})});
    return shots;
}

}  // namespace veltrox
