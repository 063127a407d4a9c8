#include "linux/hotkey_keysym.h"

#include <array>
#include <utility>

#include <gdk/gdk.h>

namespace veltrox {

uint32_t keysym_of_key(const std::string& key) {
    // Letters name their unshifted symbol, as an X key grab and a menu accelerator expect.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return gdk_keyval_to_lower(gdk_unicode_to_keyval(key[0]));
    static constexpr std::array<std::pair<const char*, const char*>, 5> renamed{{
        {"Space", "space"},
        {"Enter", "Return"},
        {"Backspace", "BackSpace"},
        {"PageUp", "Page_Up"},
        {"PageDown", "Page_Down"},
    }};
    const char* name = key.c_str();
    for (const auto& [canonical, x_name] : renamed) {
        if (key == canonical) name = x_name;
    }
    const guint keysym = gdk_keyval_from_name(name);
    return keysym == GDK_KEY_VoidSymbol ? 0 : keysym;
}

}  // namespace veltrox
