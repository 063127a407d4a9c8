#include "linux/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <cstring>

namespace veltrox {

namespace {

::GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// Keeps the contents alive after we exit, where a clipboard manager runs.
void hand_to_manager(::GtkClipboard* clipboard) {
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    if (gdk_display_supports_clipboard_persistence(gdk_display_get_default())) gtk_clipboard_store(clipboard);
}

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
