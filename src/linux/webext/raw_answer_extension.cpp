// Web-process side of large command answers: the UI process sends a sealed
// memfd; it is copied once into an ArrayBuffer and handed to the page.
#include <unistd.h>

#include <cerrno>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

namespace {

void reply(WebKitUserMessage* message, const char* name) {
    webkit_user_message_send_reply(message, webkit_user_message_new(name, nullptr));
}

// Reading the memfd straight into the buffer lets the kernel fault the pages in
// bulk; mmap plus memcpy costs two faults per page.
bool read_exactly(int fd, void* target, gsize size) {
    gsize done = 0;
    while (done < size) {
        ssize_t n = pread(fd, static_cast<char*>(target) + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<gsize>(n);
    }
    return true;
}

bool store_in_page(WebKitWebPage* page, const char* call_id, int fd, gsize size) {
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    if (!frame) return false;
    JSCContext* context = webkit_frame_get_js_context(frame);
    bool stored = false;
    JSCValue* constructor = jsc_context_get_value(context, "ArrayBuffer");
    JSCValue* store = jsc_context_get_value(context, "__veltroxRaw");
    if (jsc_value_is_constructor(constructor) && jsc_value_is_function(store)) {
        JSCValue* buffer =
            jsc_value_constructor_call(constructor, G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE);
        gsize length = 0;
        void* target = buffer ? jsc_value_array_buffer_get_data(buffer, &length) : nullptr;
        if (target && length == size && read_exactly(fd, target, size)) {
            JSCValue* ignored = jsc_value_function_call(store, G_TYPE_STRING, call_id, JSC_TYPE_VALUE, buffer, G_TYPE_NONE);
            if (ignored) g_object_unref(ignored);
            stored = jsc_context_get_exception(context) == nullptr;
        }
        if (buffer) g_object_unref(buffer);
    }
    jsc_context_clear_exception(context);
    g_object_unref(store);
    g_object_unref(constructor);
    g_object_unref(context);
    return stored;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), "veltrox:raw") != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    const char* call_id = nullptr;
    guint64 size = 0;
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(st)")) || !fds || g_unix_fd_list_get_length(fds) != 1) {
        reply(message, "veltrox:raw-refused");
        return TRUE;
    }
    g_variant_get(params, "(&st)", &call_id, &size);
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    bool stored = false;
    if (fd >= 0) {
        stored = store_in_page(page, call_id, fd, size);
        close(fd);
    }
    reply(message, stored ? "veltrox:raw-stored" : "veltrox:raw-refused");
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                         g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
                     }),
                     nullptr);
}
