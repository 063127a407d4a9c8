/*
 * Opens the desktop's save and folder choosers for worker threads and blocks each caller until the
 * user answers. save_file and pick_folder pass run_dialog a function that builds their dialog;
 * run_dialog posts it to the UI thread, and the response signal fulfils the promise the caller
 * waits on.
 */
#include "linux/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

namespace veltrox {

namespace {

using Chosen = std::optional<std::filesystem::path>;

// Shows the dialog without a nested loop and hands its answer to a waiting thread.
Result<Chosen> run_dialog(const UiThread& ui, std::function<GtkFileChooserNative*()> make) {
    // Waiting here on the UI thread would block the loop that must run the posted job and deliver
    // the response: a deadlock.
    if (ui.is_current()) return fail("대화 상자는 UI 스레드 밖에서만 열 수 있습니다");
    auto answer = std::make_shared<std::promise<Chosen>>();
    auto chosen = answer->get_future();
    ui.post([make = std::move(make), answer] {
        GtkFileChooserNative* dialog = make();
        // Signal data is a raw pointer, so the shared_ptr itself goes on the heap; the closure's
        // notifier deletes it once the handler is gone.
        auto* pending = new std::shared_ptr<std::promise<Chosen>>(answer);
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                auto* answer = static_cast<std::shared_ptr<std::promise<Chosen>>*>(data);
                // Stays empty for any response but accept, so cancelling reaches the caller as a
                // success without a path.
                Chosen path;
                if (response == GTK_RESPONSE_ACCEPT) {
                    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
                        path = std::filesystem::path(file);
                        g_free(file);
                    }
                }
                (*answer)->set_value(path);
                // Drops the reference that make() returned; GTK does not own native dialogs.
                g_object_unref(native);
            }),
            pending, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<std::promise<Chosen>>*>(data); },
            GConnectFlags(0));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
    return chosen.get();
}

}  // namespace

Result<Chosen> GtkDialogs::save_file(const SaveDialogOptions& options) {
    return run_dialog(ui_, [options] {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            "저장", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "저장", "취소");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, options.filter_name.c_str());
        gtk_file_filter_add_pattern(filter, options.filter_pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating filter
        if (options.folder) gtk_file_chooser_set_current_folder(chooser, options.folder->c_str());
        gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
        return dialog;
    });
}

Result<Chosen> GtkDialogs::pick_folder(const std::string& title) {
    return run_dialog(ui_, [title] {
        return gtk_file_chooser_native_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "선택",
                                           "취소");
    });
}

}  // namespace veltrox
