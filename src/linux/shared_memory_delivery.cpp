/*
 * Passes byte buffers to and from a page's web process as memfds, so a message carries a
 * descriptor and a size instead of the bytes. An outgoing buffer is sealed first, then sent with
 * its call id, and the page's reply decides what the caller is told. An incoming one is measured
 * before it is copied out.
 */
#include "linux/shared_memory_delivery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <gio/gunixfdlist.h>

#include "linux/errno_text.h"
#include "linux/fd_reads.h"
#include "linux/sealed_memfd.h"
#include "linux/shared_memory_messages.h"

namespace veltrox {

Result<int> make_shared_memory(const Bytes& bytes) {
    int fd = make_sealed_memfd("veltrox-answer", bytes);
    if (fd < 0) return fail(errno_text("memfd"));
    return fd;
}

void deliver_shared_memory(WebKitWebView* view, const std::string& call_id, int fd, size_t size,
                           std::function<void(bool delivered)> done) {
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the fd
    GVariant* params = g_variant_new("(st)", call_id.c_str(), static_cast<guint64>(size));
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kRawMessage, params, fds);
    g_object_unref(fds);
    // On the heap because the reply comes after this function has returned; the callback's
    // unique_ptr frees it.
    auto* pending = new std::function<void(bool)>(std::move(done));
    webkit_web_view_send_message_to_page(
        view, message, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
            GError* error = nullptr;
            WebKitUserMessage* reply =
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
            bool delivered = false;
            if (reply) {
                // A reply with another name counts as not delivered, just as an error without a
                // reply does.
                delivered = g_strcmp0(webkit_user_message_get_name(reply), kRawStoredReply) == 0;
                g_object_unref(reply);
            }
            if (error) g_error_free(error);
            (*done)(delivered);
        },
        pending);
}

Result<Bytes> read_shared_memory(int fd, size_t size) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return fail(errno_text("memfd stat"));
    // Checked before the allocation, so a wrong or too large size reserves nothing; a negative
    // st_size is caught before the cast would make it huge.
    if (size > kLargestBody || info.st_size < 0 || static_cast<size_t>(info.st_size) != size)
        return fail(size > kLargestBody ? body_too_large_text() : kBodySizeMismatchText);
    Bytes bytes(size);
    if (int error = read_all_bytes(fd, bytes.data(), size); error != 0) return fail(errno_text("memfd read", error));
    return bytes;
}

}  // namespace veltrox
