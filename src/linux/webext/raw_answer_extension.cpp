// Web-process side of large command answers and bodies. The UI process sends an answer as a sealed
// memfd, copied once into an ArrayBuffer and handed to the page; a large body the page sends goes
// the same way back, ahead of the command that names it.
#include <unistd.h>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "linux/fd_reads.h"
#include "linux/sealed_memfd.h"
#include "linux/shared_memory_messages.h"

namespace {

// The reply carries no parameters; its name alone is the outcome.
void reply(WebKitUserMessage* message, const char* name) {
    webkit_user_message_send_reply(message, webkit_user_message_new(name, nullptr));
}

// Creates an ArrayBuffer of `size` bytes in the page, reads the descriptor straight into its
// memory and passes it to the page's __veltroxRaw with the call id. Returns true only if that call
// raised no exception; a missing function, a buffer of another length or a failed read gives
// false.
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
        if (target && length == size && veltrox::read_all_bytes(fd, target, size) == 0) {
            JSCValue* ignored = jsc_value_function_call(store, G_TYPE_STRING, call_id, JSC_TYPE_VALUE, buffer, G_TYPE_NONE);
            if (ignored) g_object_unref(ignored);
            stored = jsc_context_get_exception(context) == nullptr;
        }
        if (buffer) g_object_unref(buffer);
    }
    // Clears what the calls above may have raised, so a failure here is not left pending in the
    // page's context. It has to come after the check that sets `stored`.
    jsc_context_clear_exception(context);
    g_object_unref(store);
    g_object_unref(constructor);
    g_object_unref(context);
    return stored;
}

// A capture's pictures are let go of when it ends; collected then, their memory goes back at once
// rather than whenever the engine's collector next runs.
void collect_garbage(WebKitWebPage* page) {
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    if (JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr)
        JSGarbageCollect(context);
}

// TRUE marks the message as handled, FALSE leaves it to others. Each raw message gets exactly one
// reply, stored or refused, so the sender is not left waiting; a collect message gets none.
gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), veltrox::kCollectMessage) == 0) {
        collect_garbage(page);
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), veltrox::kRawMessage) != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    const char* call_id = nullptr;
    guint64 size = 0;
    // The type is checked first because g_variant_get requires a format that matches the value.
    // "(st)" is a string and an unsigned 64-bit number: the call id and the size in bytes.
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(st)")) || !fds || g_unix_fd_list_get_length(fds) != 1) {
        reply(message, veltrox::kRawRefusedReply);
        return TRUE;
    }
    // With "&s" the id points into the message's parameters, so it is not freed here and must not
    // be used once the message is gone.
    g_variant_get(params, "(&st)", &call_id, &size);
    // The list hands out a duplicate and keeps its own descriptor, so this one has to be closed
    // here.
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    bool stored = false;
    if (fd >= 0) {
        stored = store_in_page(page, call_id, fd, size);
        close(fd);
    }
    reply(message, stored ? veltrox::kRawStoredReply : veltrox::kRawRefusedReply);
    return TRUE;
}

// Consumes the reference to `done` that stage_body took, so it must be called exactly once for
// each.
void answer_staged(JSCValue* done, bool stored) {
    if (JSCValue* ignored = jsc_value_function_call(done, G_TYPE_BOOLEAN, stored, G_TYPE_NONE)) g_object_unref(ignored);
    g_object_unref(done);
}

// __veltroxStageBody(id, buffer, done): done(true) once the UI process holds the bytes under `id`.
void stage_body(const char* id, JSCValue* buffer, JSCValue* done, gpointer page) {
    // Without a function to call there is no way to report an outcome, so nothing is staged.
    if (!jsc_value_is_function(done)) return;
    // The reply comes after this call has returned, so `done` needs a reference of its own until
    // answer_staged drops it.
    g_object_ref(done);
    gsize size = 0;
    void* data = id && jsc_value_is_array_buffer(buffer) ? jsc_value_array_buffer_get_data(buffer, &size) : nullptr;
    // A missing id or a value that is not an ArrayBuffer leaves `data` null and ends as
    // done(false), like a memfd that could not be made. The bytes are in the memfd before this
    // returns, so later changes to the page's buffer do not reach them.
    int fd = data ? veltrox::make_sealed_memfd("veltrox-body", {static_cast<const uint8_t*>(data), size}) : -1;
    if (fd < 0) return answer_staged(done, false);
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the fd
    // The new variant is floating and the message takes it over, so only the descriptor list is
    // released below.
    GVariant* params = g_variant_new("(st)", id, static_cast<guint64>(size));
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(veltrox::kBodyMessage, params, fds);
    g_object_unref(fds);
    webkit_web_page_send_message_to_view(
        static_cast<WebKitWebPage*>(page), message, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer done) {
            // A failed send gives no reply, which counts as not stored, as does a reply of another
            // name.
            WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
            const bool stored =
                reply && g_strcmp0(webkit_user_message_get_name(reply), veltrox::kBodyStoredReply) == 0;
            if (reply) g_object_unref(reply);
            answer_staged(static_cast<JSCValue*>(done), stored);
        },
        done);
}

// Other frames are passed over, so only the top document can stage bodies. The page pointer
// travels as the function's user data and comes back as stage_body's last argument.
void offer_staging(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, "__veltroxStageBody", G_CALLBACK(stage_body), page, nullptr,
                                                G_TYPE_NONE, 3, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    jsc_context_set_value(context, "__veltroxStageBody", function);
    // The page's global object now keeps the function alive.
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

// WebKit calls this by name when it loads the extension, hence the C linkage and the export.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                         g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
                     }),
                     nullptr);
    // The default world is the one the page's own scripts run in. The signal comes again for each
    // new document, whose fresh global object needs the function set anew.
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(offer_staging), nullptr);
}
