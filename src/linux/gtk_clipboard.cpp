#include "linux/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <cstring>

namespace veltrox {

namespace {

::GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

constexpr const char* kPngType = "image/png";
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Keeps the contents alive after we exit, where a clipboard manager runs; all targets when none are named.
void hand_to_manager(::GtkClipboard* clipboard, const GtkTargetEntry* kept = nullptr, gint kept_count = 0) {
    gtk_clipboard_set_can_store(clipboard, kept, kept_count);
    if (gdk_display_supports_clipboard_persistence(gdk_display_get_default())) gtk_clipboard_store(clipboard);
}

// Other image types are rare; they are decoded from the PNG only when someone asks for one.
void serve_converted(GtkSelectionData* selection, const Bytes& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_selection_data_set_pixbuf(selection, pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

void serve_png(::GtkClipboard*, GtkSelectionData* selection, guint, gpointer owned) {
    const Bytes& png = *static_cast<const Bytes*>(owned);
    GdkAtom asked = gtk_selection_data_get_target(selection);
    if (asked == gdk_atom_intern_static_string(kPngType))
        gtk_selection_data_set(selection, asked, 8, png.data(), static_cast<gint>(png.size()));
    else
        serve_converted(selection, png);
}

void drop_png(::GtkClipboard*, gpointer owned) { delete static_cast<Bytes*>(owned); }

}  // namespace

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
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return fail("클립보드에 넣을 이미지가 올바르지 않습니다");
    if (image.width > static_cast<uint32_t>(G_MAXINT / 4) || image.height > static_cast<uint32_t>(G_MAXINT))
        return fail("클립보드에 넣기에는 이미지가 너무 큽니다");
    // The pixbuf owns the pixels from here on: the clipboard serves them long after this call.
    auto* owned = new Bytes(std::move(image.rgba));
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        owned->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height),
        static_cast<int>(image.width * 4), [](guchar*, gpointer bytes) { delete static_cast<Bytes*>(bytes); }, owned);
    if (!pixbuf) {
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
    g_object_unref(pixbuf);
    return status;
}

Status GtkClipboard::write_png(Bytes png) {
    if (png.size() < sizeof kPngSignature || std::memcmp(png.data(), kPngSignature, sizeof kPngSignature) != 0)
        return fail("클립보드에 넣을 이미지가 올바르지 않습니다");
    if (png.size() > static_cast<size_t>(G_MAXINT)) return fail("클립보드에 넣기에는 이미지가 너무 큽니다");
    return ui_.call([&]() -> Status {
        ::GtkClipboard* clipboard = system_clipboard();
        if (!clipboard) return fail("클립보드를 열 수 없습니다");
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add(list, gdk_atom_intern_static_string(kPngType), 0, 0);
        gtk_target_list_add_image_targets(list, 0, TRUE);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        // The clipboard owns the bytes from here on and frees them when another owner takes over.
        auto* owned = new Bytes(std::move(png));
        const bool taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), serve_png,
                                                       drop_png, owned);
        gtk_target_table_free(targets, count);
        if (!taken) {
            delete owned;
            return fail("클립보드에 이미지를 넣지 못했습니다");
        }
        GtkTargetEntry kept{const_cast<gchar*>(kPngType), 0, 0};
        hand_to_manager(clipboard, &kept, 1);
        return {};
    });
}

Result<std::optional<RgbaImage>> GtkClipboard::read_image() {
    return ui_.call([&]() -> Result<std::optional<RgbaImage>> {
        ::GtkClipboard* clipboard = system_clipboard();
        if (!clipboard) return fail("클립보드를 열 수 없습니다");
        GdkPixbuf* read = gtk_clipboard_wait_for_image(clipboard);
        if (!read) return std::optional<RgbaImage>{};
        GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(read) ? g_object_ref(read) : gdk_pixbuf_add_alpha(read, FALSE, 0, 0, 0);
        g_object_unref(read);
        if (!rgba) return fail("클립보드 이미지를 읽지 못했습니다");
        RgbaImage image;
        image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba));
        image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba));
        const int stride = gdk_pixbuf_get_rowstride(rgba);
        const guchar* data = gdk_pixbuf_read_pixels(rgba);
        image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
        for (uint32_t y = 0; y < image.height; ++y)
            std::memcpy(image.rgba.data() + static_cast<size_t>(y) * image.width * 4, data + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(image.width) * 4);
        g_object_unref(rgba);
        return std::optional<RgbaImage>(std::move(image));
    });
}

}  // namespace veltrox
