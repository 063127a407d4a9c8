#include "linux/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>


namespace veltrox {

namespace {

::GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Keeps the contents alive after we exit, where a clipboard manager runs; all targets when none are named.
void hand_to_manager(::GtkClipboard* clipboard, const GtkTargetEntry* kept = nullptr, gint kept_count = 0) {
    // Storing covers only the targets declared here, so this must come before gtk_clipboard_store.
    gtk_clipboard_set_can_store(clipboard, kept, kept_count);
    if (gdk_display_supports_clipboard_persistence(gdk_display_get_default())) gtk_clipboard_store(clipboard);
}

// Other image types are rare; they are decoded from the PNG only when someone asks for one.
void serve_converted(GtkSelectionData* selection, const Bytes& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        // The pixbuf belongs to the loader and needs no unref of its own. Setting it encodes the
        // picture into whichever type the selection asks for; without one the request stays
        // unanswered.
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_selection_data_set_pixbuf(selection, pixbuf);
    } else {
        // Reached when the write or the first close failed. Closing twice does no harm, while
        // releasing a loader that was not closed draws a warning.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

// GTK calls this for each paste, with the Bytes that write_png handed over. They are only borrowed
// here, since later pastes need them again. The cast to gint holds because write_png refuses
// anything above G_MAXINT.
void serve_png(::GtkClipboard*, GtkSelectionData* selection, guint, gpointer owned) {
    const Bytes& png = *static_cast<const Bytes*>(owned);
    GdkAtom asked = gtk_selection_data_get_target(selection);
    if (asked == gdk_atom_intern_static_string(kPngMimeType))
        gtk_selection_data_set(selection, asked, 8, png.data(), static_cast<gint>(png.size()));
    else
        serve_converted(selection, png);
}

// Counterpart of serve_png: once the clipboard has accepted the bytes, this is where they are
// freed.
void drop_png(::GtkClipboard*, gpointer owned) { delete static_cast<Bytes*>(owned); }

// PNG first, then another raster type the toolkit's decoders know; vector images are never rendered.
std::optional<std::string> image_target(const std::vector<std::string>& offered) {
    if (std::find(offered.begin(), offered.end(), kPngMimeType) != offered.end()) return std::string(kPngMimeType);
    GSList* formats = gdk_pixbuf_get_formats();
    std::optional<std::string> found;
    // The owner's order decides between the other types: with text/html, image/bmp, image/jpeg on
    // offer, image/bmp is taken if a BMP decoder is installed.
    for (const std::string& type : offered) {
        for (GSList* f = formats; f && !found && type.starts_with("image/"); f = f->next) {
            auto* format = static_cast<GdkPixbufFormat*>(f->data);
            if (gdk_pixbuf_format_is_scalable(format) || gdk_pixbuf_format_is_disabled(format)) continue;
            gchar** types = gdk_pixbuf_format_get_mime_types(format);
            for (gchar** t = types; t && *t && !found; ++t)
                if (type == *t) found = type;
            g_strfreev(types);
        }
        if (found) break;
    }
    // Only the list is ours to free; the formats in it belong to gdk-pixbuf.
    g_slist_free(formats);
    return found;
}

// Signs are checked before the casts, or a negative side would turn into a huge unsigned one. The
// product is taken in 64 bits: 65536 × 65536 would wrap to 0 in 32 bits and pass.
bool within(const PixelLimits& limits, int width, int height) {
    return width > 0 && height > 0 && static_cast<uint32_t>(width) <= limits.max_side &&
           static_cast<uint32_t>(height) <= limits.max_side &&
           uint64_t(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height) <= limits.max_pixels;
}

std::string too_large_text(int width, int height) {
    return "이미지가 너무 큽니다: " + std::to_string(width) + "×" + std::to_string(height) + " 픽셀";
}

// Carries the limits into refuse_over_limits and the announced size and verdict back out. It lives
// on decode_image's stack, which outlasts the loader.
struct SizeCheck {
    PixelLimits limits;
    int width = 0;
    int height = 0;
    bool refused = false;
};

// A size of zero makes every loader stop before it allocates the pixels.
void refuse_over_limits(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    check->width = width;
    check->height = height;
    if (within(check->limits, width, height)) return;
    check->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Copies the text before freeing the error that holds it, and leaves the caller's pointer null so
// that it isn't freed again. The fallback covers a missing error as well as an empty message.
std::string take_message(GError*& error, const char* otherwise) {
    std::string text = error && error->message && *error->message ? error->message : otherwise;
    g_clear_error(&error);
    return text;
}

// Returns tightly packed RGBA, or a 0×0 image if the copy with an alpha channel could not be made.
// Either branch leaves one reference to drop at the end.
RgbaImage rgba_of(GdkPixbuf* pixbuf) {
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf) : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    RgbaImage image;
    if (!rgba) return image;
    image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba));
    image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba));
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* data = gdk_pixbuf_read_pixels(rgba);
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // Rows in the pixbuf may be padded, so they are copied one by one: a row 3 pixels wide gives
    // 12 bytes, and the next is read from one stride further on.
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * image.width * 4, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(image.width) * 4);
    g_object_unref(rgba);
    return image;
}

}  // namespace

GtkClipboard::GtkClipboard(std::unique_ptr<ClipboardReader> reader) : reader_(std::move(reader)) {}

Status GtkClipboard::write_text(const std::string& text) {
    return ui_.call([&]() -> Status {
        ::GtkClipboard* clipboard = system_clipboard();
        if (!clipboard) return fail("클립보드를 열 수 없습니다");
        gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
        hand_to_manager(clipboard);
        return {};
    });
}

Status GtkClipboard::write_image(RgbaImage image) {
    // Four bytes per pixel, exactly: a 2×2 image must bring 16 bytes. The pixbuf reads the buffer
    // by its dimensions alone, so a shorter one would be read past its end.
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return fail("클립보드에 넣을 이미지가 올바르지 않습니다");
    // The row length, width × 4, must fit an int: the widest accepted image, 536,870,911 pixels,
    // gives 2,147,483,644.
    if (image.width > static_cast<uint32_t>(G_MAXINT / 4) || image.height > static_cast<uint32_t>(G_MAXINT))
        return fail("클립보드에 넣기에는 이미지가 너무 큽니다");
    // The pixbuf owns the pixels from here on: the clipboard serves them long after this call.
    auto* owned = new Bytes(std::move(image.rgba));
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        owned->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height),
        static_cast<int>(image.width * 4), [](guchar*, gpointer bytes) { delete static_cast<Bytes*>(bytes); }, owned);
    if (!pixbuf) {
        // With no pixbuf there is nothing to run the destroy function, so the bytes are freed by
        // hand.
        delete owned;
        return fail("클립보드에 넣을 이미지를 만들지 못했습니다");
    }
    auto status = ui_.call([&]() -> Status {
        ::GtkClipboard* clipboard = system_clipboard();
        if (!clipboard) return fail("클립보드를 열 수 없습니다");
        gtk_clipboard_set_image(clipboard, pixbuf);
        hand_to_manager(clipboard);
        return {};
    });
    // The clipboard holds its own reference by now. If it could not be opened, this was the last
    // one and the pixels go with it.
    g_object_unref(pixbuf);
    return status;
}

Status GtkClipboard::write_png(Bytes png) {
    // The size is tested first so that memcmp never reads past a shorter buffer.
    if (png.size() < sizeof kPngSignature || std::memcmp(png.data(), kPngSignature, sizeof kPngSignature) != 0)
        return fail("클립보드에 넣을 이미지가 올바르지 않습니다");
    if (png.size() > static_cast<size_t>(G_MAXINT)) return fail("클립보드에 넣기에는 이미지가 너무 큽니다");
    return ui_.call([&]() -> Status {
        ::GtkClipboard* clipboard = system_clipboard();
        if (!clipboard) return fail("클립보드를 열 수 없습니다");
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add(list, gdk_atom_intern_static_string(kPngMimeType), 0, 0);
        // Adds the types the toolkit can write, as serve_converted has to encode into them. All
        // targets share info 0, because serve_png tells requests apart by their atom.
        gtk_target_list_add_image_targets(list, 0, TRUE);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        // The clipboard owns the bytes from here on and frees them when another owner takes over.
        auto* owned = new Bytes(std::move(png));
        const bool taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), serve_png,
                                                       drop_png, owned);
        gtk_target_table_free(targets, count);
        // After a refusal GTK ignores both callbacks, so drop_png will not run for these bytes.
        if (!taken) {
            delete owned;
            return fail("클립보드에 이미지를 넣지 못했습니다");
        }
        // Only PNG is offered for keeping. With all targets a manager could ask for every other
        // type too, each costing a decode and an encode on the UI thread.
        GtkTargetEntry kept{const_cast<gchar*>(kPngMimeType), 0, 0};
        hand_to_manager(clipboard, &kept, 1);
        return {};
    });
}

Result<std::optional<ClipboardImage>> GtkClipboard::read_image(uint64_t max_bytes) {
    // The UI thread must stay free to serve the clipboard when this app owns it.
    if (ui_.is_current()) return fail("클립보드 이미지는 UI 스레드에서 읽을 수 없습니다");
    return reader_->read(image_target, max_bytes);
}

Result<RgbaImage> GtkClipboard::decode_image(const ClipboardImage& image, const PixelLimits& limits) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(image.type.c_str(), &error);
    if (!loader) return fail(take_message(error, "이 이미지 형식은 읽을 수 없습니다"));
    SizeCheck check{limits};
    // Connected before the first write, because the signal fires while the header is being fed.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(refuse_over_limits), &check);
    // Fed in slices so a refused header stops the feeding at once.
    constexpr size_t kSlice = 64 * 1024;
    bool fed = true;
    // 150,000 bytes go in as 65,536, 65,536 and 18,928.
    for (size_t at = 0; fed && !check.refused && at < image.bytes.size(); at += kSlice)
        fed = gdk_pixbuf_loader_write(loader, image.bytes.data() + at, std::min(kSlice, image.bytes.size() - at),
                                      &error);
    // The loader is closed on every path, but gets the error slot only while that is empty: a
    // GError must not be written over another.
    const bool closed = gdk_pixbuf_loader_close(loader, fed && !error ? &error : nullptr);
    Result<RgbaImage> decoded = fail("");
    // The refusal is tested first, since the zero size can itself make the loader fail and its
    // message would hide the real reason. The finished pixbuf is measured again, as its size need
    // not be the one announced.
    if (check.refused)
        decoded = fail(too_large_text(check.width, check.height));
    else if (!fed || !closed)
        decoded = fail(take_message(error, "이미지를 해석할 수 없습니다"));
    else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader); !pixbuf)
        decoded = fail("이미지를 해석할 수 없습니다");
    else if (!within(limits, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)))
        decoded = fail(too_large_text(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)));
    else
        decoded = rgba_of(pixbuf);
    // Still set when the refusal won over a loader error; take_message has cleared it otherwise.
    if (error) g_error_free(error);
    g_object_unref(loader);
    return decoded;
}

}  // namespace veltrox
