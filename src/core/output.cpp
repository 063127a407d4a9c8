/*
 * Carries out what the user does with a finished capture: copy it, save it through a dialog,
 * quick-save it into a folder, or copy text. The three image commands are registered through the
 * capture session and answer CaptureOutcome::done only on success, while copy_text is a plain
 * command. A successful image copy may also trigger an automatic save, which shares its folder,
 * naming and encoding steps with the quick save. The folder of the last dialog save is remembered
 * for the next dialog.
 */
#include "core/output.h"

#include <filesystem>

#include "core/command_args.h"
#include "core/diagnostics.h"
#include "core/file_name_pattern.h"
#include "core/image_format.h"
#include "core/labels.h"
#include "core/picture_body.h"
#include "core/save_places.h"
#include "core/time_pattern.h"
#include "core/utf8_text.h"
#include "platform/file_writes.h"

namespace veltrox {

namespace {

std::span<const uint8_t> as_span(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }

// What a quick save puts before the failure text of each step; an automatic save puts nothing.
struct FolderSavePrefixes {
    std::string folder_create;
    std::string save;
};

// Quick save and automatic save: the quick-save folder made if missing, a fresh numbered name in it.
Result<std::filesystem::path> save_into_quick_folder(std::span<const uint8_t> png, const Settings& settings,
                                                     const std::tm& now, KnownFolders* folders,
                                                     const FolderSavePrefixes& prefixes) {
    auto folder = resolve_quick_save_folder(settings.quick_save_dir, folders);
    // Folder lookup and encoding errors go back without a prefix; only creating the folder and
    // writing the file get one.
    if (!folder) return fail(folder.error());
    if (auto created = create_folders(*folder); !created) return fail(prefixes.folder_create + created.error());
    auto encoded = encode_for_save(png, settings.image_format, settings.jpg_quality);
    if (!encoded) return fail(encoded.error());
    auto path = write_unique_file(*folder, build_file_name(settings.file_name_pattern, now, settings.image_format),
                                  as_span(*encoded));
    if (!path) return fail(prefixes.save + path.error());
    return *path;
}

}  // namespace

Output::Output(OutputDeps deps) : deps_(std::move(deps)) {}

// A supplied clock replaces the local time, which makes the generated file names predictable.
std::tm Output::now() const { return deps_.now ? deps_.now() : local_now(); }

void Output::register_commands(CommandRegistry& commands) {
    CaptureSession& capture = deps_.capture;
    // The handlers capture `this`, so this object must outlive the registry and the capture
    // session it registers with.
    capture.add_overlay_action(commands, "copy_image", Exec::quick, [this](const Call& call) { return copy_image(call); });
    capture.add_overlay_action(commands, "save_image", Exec::worker, [this](const Call& call) { return save_image(call); });
    capture.add_overlay_action(commands, "quick_save_image", Exec::quick,
                               [this](const Call& call) { return quick_save_image(call); });
    commands.add("copy_text", Exec::quick, [this](const Call& call) { return copy_text(call); });
}

Result<Bytes> Output::frozen_box_png(const std::string& label, const RawBody& body) {
    auto frozen = deps_.capture.frozen_image(label);
    if (!frozen) return fail(frozen.error());
    // The qualification is needed: inside the class the plain name finds this member, not the free
    // function that does the work.
    return veltrox::frozen_box_png(body, **frozen);
}

OverlayAnswer Output::copy_image(const Call& call) {
    auto body = raw_body(call);
    if (!body) return Answer::failure(body.error());
    // The body either names a box of the frozen screen image, which is then cut out for the
    // calling label, or brings a picture of its own.
    auto png = names_frozen_box(**body) ? frozen_box_png(call.label, **body) : picture_png(**body);
    if (!png) return Answer::failure(png.error());
    if (auto copied = deps_.clipboard.write_png(*png); !copied) return Answer::failure(copied.error());
    // Comes after the clipboard write, so a failed copy saves nothing, and a failed save cannot
    // turn a finished copy into an error.
    auto_save_image(as_span(*png));
    return {Answer::null(), CaptureOutcome::done};
}

void Output::show_overlays_again(const std::string& sender) {
    // All overlays come back first and the sender is focused last, so that showing another one
    // afterwards cannot take the focus from it. Failures are ignored, as the caller already has an
    // answer to give.
    for (const std::string& label : deps_.host.list_windows())
        if (is_overlay_label(label)) (void)deps_.host.show(label);
    (void)deps_.host.focus(sender);
}

// Once the overlays are hidden, each path that does not end in a saved file must call
// show_overlays_again, or the user is left without them. A bad body is answered before the hiding
// and needs no such step. On success they stay hidden.
OverlayAnswer Output::save_image(const Call& call) {
    auto body = raw_body(call);
    if (!body) return Answer::failure(body.error());
    // The dialog must not open under a full-screen overlay.
    for (const std::string& label : deps_.host.list_windows())
        if (is_overlay_label(label)) (void)deps_.host.hide(label);
    auto settings = deps_.settings.snapshot();
    if (!settings) {
        show_overlays_again(call.label);
        return Answer::failure(settings.error());
    }

    std::optional<std::filesystem::path> folder;
    // The dialog starts in the folder of the last successful dialog save, else in the pictures
    // folder; with neither, the folder stays empty.
    if (auto remembered = save_folder_.with([](auto& f) { return f; }); remembered && *remembered)
        folder = **remembered;
    else if (deps_.folders)
        if (auto pictures = deps_.folders->pictures()) folder = *pictures;

    const bool png = settings->image_format == ImageFormat::png;
    SaveDialogOptions options{build_file_name(settings->file_name_pattern, now(), settings->image_format), folder,
                              png ? "PNG" : "JPEG", png ? "*.png" : "*.jpg"};
    auto chosen = deps_.dialogs.save_file(options);
    if (!chosen) {
        show_overlays_again(call.label);
        return Answer::failure(chosen.error());
    }
    // No path and no error means the dialog was cancelled: the answer is false rather than a
    // failure, and the capture goes on.
    if (!*chosen) {
        show_overlays_again(call.label);
        return Answer::value(false);
    }
    const std::filesystem::path& path = **chosen;
    // The typed extension beats the setting: "a.jpg" is written as JPEG even when the setting is
    // PNG. "a" or "a.gif" falls back to the setting, and the path itself is left unchanged.
    ImageFormat format = format_from_extension(path, settings->image_format);
    auto encoded = encode_for_save(as_span((*body)->bytes), format, settings->jpg_quality);
    if (!encoded) {
        show_overlays_again(call.label);
        return Answer::failure(kConvertFailedPrefix + encoded.error());
    }
    // The user agreed to replace the chosen file; a temporary name of our own must not meet another of theirs.
    if (auto written = replace_file_durably(path, as_span(*encoded), TempName::fresh); !written) {
        show_overlays_again(call.label);
        return Answer::failure(kSaveFailedPrefix + written.error());
    }
    (void)save_folder_.with([&](auto& remembered) {
        // Reached only after a successful write. A bare file name has no folder to remember, so
        // the memory is cleared and the next dialog starts from the pictures folder.
        if (path.has_parent_path())
            remembered = path.parent_path();
        else
            remembered.reset();
    });
    return {Answer::value(true), CaptureOutcome::done};
}

OverlayAnswer Output::quick_save_image(const Call& call) {
    auto body = raw_body(call);
    if (!body) return Answer::failure(body.error());
    auto settings = deps_.settings.snapshot();
    if (!settings) return Answer::failure(settings.error());
    auto path = save_into_quick_folder(as_span((*body)->bytes), *settings, now(), deps_.folders,
                                       {kFolderCreateFailedPrefix, kSaveFailedPrefix});
    if (!path) return Answer::failure(path.error());
    // Answers with the path actually written, since the file name is generated and the caller
    // cannot know it.
    return {Answer::value(path_display_text(*path)), CaptureOutcome::done};
}

// Has no caller to answer, so each failure goes to the diagnostics. The empty prefixes passed
// below keep the message to the single automatic-save prefix.
void Output::auto_save_image(std::span<const uint8_t> png) {
    auto settings = deps_.settings.snapshot();
    if (!settings) return diagnostic(kAutoSaveFailedPrefix + settings.error());
    if (!settings->auto_save) return;
    if (auto saved = save_into_quick_folder(png, *settings, now(), deps_.folders, {}); !saved)
        diagnostic(kAutoSaveFailedPrefix + saved.error());
}

Answer Output::copy_text(const Call& call) {
    auto args = decode_args<std::string>(call, {"text"});
    if (!args) return Answer::failure(args.error());
    if (auto copied = deps_.clipboard.write_text(std::get<0>(*args)); !copied) return Answer::failure(copied.error());
    return Answer::null();
}

}  // namespace veltrox
