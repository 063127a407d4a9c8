/*
 * Turns global hotkeys into passive key grabs on the root window and reports their presses and
 * releases by id. Registration resolves a key name to a keycode and grabs it once per combination
 * of lock modifiers; a GDK filter then matches incoming key events against bindings_. When the
 * keyboard mapping changes, the bindings are released and grabbed again from their stored hotkeys.
 * The public calls go through ui_, because the filter works on the same bindings and held key.
 */
#include "linux/x11_hotkeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status

#include <algorithm>
#include <utility>

#include "linux/hotkey_keysym.h"

namespace veltrox {

namespace {

// Key state bits that are modifiers; the rest of an event's state is buttons and the layout group.
constexpr unsigned int kModifierBits = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask |
                                       Mod4Mask | Mod5Mask;

Display* x_display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The modifier bits that vary by keyboard mapping.
struct ModifierMasks {
    unsigned int super = 0;
    unsigned int num_lock = 0;
    unsigned int scroll_lock = 0;  // often on no modifier at all
};

// Looks up which modifier bit each key sits on. The map has eight rows of max_keypermod keycodes,
// and row n stands for bit 1 << n, so a Super key in row 6 gives 64, which is Mod4Mask.
ModifierMasks read_modifier_masks(Display* d) {
    ModifierMasks masks;
    const KeyCode super = XKeysymToKeycode(d, XK_Super_L);
    const KeyCode num_lock = XKeysymToKeycode(d, XK_Num_Lock);
    const KeyCode scroll_lock = XKeysymToKeycode(d, XK_Scroll_Lock);
    XModifierKeymap* map = XGetModifierMapping(d);
    for (int modifier = 0; map && modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            // Unused slots hold 0, and so does the keycode of a keysym the keyboard lacks; without
            // this skip the two would match.
            if (code == 0) continue;
            const unsigned int bit = 1u << modifier;
            if (code == super && !masks.super) masks.super = bit;
            if (code == num_lock && !masks.num_lock) masks.num_lock = bit;
            if (code == scroll_lock && !masks.scroll_lock) masks.scroll_lock = bit;
        }
    }
    if (map) XFreeModifiermap(map);
    // A keyboard that maps no left Super key gets the customary bit. The lock masks stay 0,
    // meaning there is nothing to ignore.
    if (!masks.super) masks.super = Mod4Mask;
    return masks;
}

unsigned int lock_bits(const ModifierMasks& masks) {
    return LockMask | masks.num_lock | masks.scroll_lock;
}

// Every on/off combination of the lock modifiers, each once.
std::vector<unsigned int> lock_variants(const ModifierMasks& masks) {
    // X grabs match modifiers exactly, so a grab without Num Lock does not fire while it is on.
    // With Caps Lock at 2, Num Lock at 16 and no Scroll Lock, the list grows from 0 to 0, 2 and
    // then 0, 2, 16, 18.
    std::vector<unsigned int> variants{0};
    for (unsigned int lock : {static_cast<unsigned int>(LockMask), masks.num_lock, masks.scroll_lock}) {
        // A lock that is unmapped or shares a bit already used would only repeat combinations.
        if (lock == 0 || std::ranges::any_of(variants, [&](unsigned int v) { return v & lock; })) continue;
        // The size is taken before the loop, which appends to the vector it reads.
        const size_t count = variants.size();
        for (size_t i = 0; i < count; ++i) variants.push_back(variants[i] | lock);
    }
    return variants;
}

unsigned int x_modifiers(uint8_t modifiers, const ModifierMasks& masks) {
    unsigned int bits = 0;
    if (modifiers & kModifierCtrl) bits |= ControlMask;
    if (modifiers & kModifierAlt) bits |= Mod1Mask;
    if (modifiers & kModifierShift) bits |= ShiftMask;
    if (modifiers & kModifierSuper) bits |= masks.super;
    return bits;
}

}  // namespace

struct X11HotkeyEvents {
    static GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer data) {
        auto* self = static_cast<X11HotkeyRegistrar*>(data);
        auto* event = static_cast<XEvent*>(raw);
        switch (event->type) {
        case KeyPress:
        case KeyRelease:
            // Grabbed keys are reported on the root; keys for the app's own windows pass through.
            if (event->xkey.window != DefaultRootWindow(event->xkey.display)) return GDK_FILTER_CONTINUE;
            return self->on_key_event(event->xkey.keycode, event->xkey.state, event->type == KeyPress)
                       ? GDK_FILTER_REMOVE
                       : GDK_FILTER_CONTINUE;
        case MappingNotify:
            // A new button order leaves keycodes and modifiers alone.
            if (event->xmapping.request == MappingPointer) return GDK_FILTER_CONTINUE;
            // Xlib caches the keysym table, so it must be refreshed before on_mapping_changed
            // looks up keycodes.
            XRefreshKeyboardMapping(&event->xmapping);
            self->on_mapping_changed();
            // The toolkit keeps its own keymap and needs the event too.
            return GDK_FILTER_CONTINUE;
        default:
            return GDK_FILTER_CONTINUE;
        }
    }
};

X11HotkeyRegistrar::X11HotkeyRegistrar() {
    // No window: mapping changes are not addressed to any, and grabbed keys come to the root.
    gdk_window_add_filter(nullptr, X11HotkeyEvents::filter, this);
}

X11HotkeyRegistrar::~X11HotkeyRegistrar() {
    ui_.call([this] {
        gdk_window_remove_filter(nullptr, X11HotkeyEvents::filter, this);
        for (const Binding& binding : bindings_) ungrab(binding);
        XFlush(x_display());
    });
}

void X11HotkeyRegistrar::set_handler(std::function<void(const std::string& id, bool pressed)> on_key) {
    ui_.call([&] { on_key_ = std::move(on_key); });
}

Status X11HotkeyRegistrar::register_hotkey(const std::string& id, const Hotkey& hotkey) {
    return ui_.call([&]() -> Status {
        Binding binding;
        binding.id = id;
        binding.hotkey = hotkey;
        // Stored only after the grab succeeds, so a refused hotkey leaves no binding behind.
        if (auto grabbed = grab(binding); !grabbed) return grabbed;
        bindings_.push_back(std::move(binding));
        return {};
    });
}

void X11HotkeyRegistrar::unregister_all() {
    ui_.call([this] {
        for (const Binding& binding : bindings_) ungrab(binding);
        bindings_.clear();
        // ungrab waits for no reply, so the flush is what sends its requests promptly.
        XFlush(x_display());
    });
}

// Fills the binding's derived fields from its hotkey and grabs every lock variant, all or none. It
// runs again on mapping changes, so it clears old results first; keycode 0 marks a binding that
// holds no grab.
Status X11HotkeyRegistrar::grab(Binding& binding) {
    Display* d = x_display();
    binding.keycode = 0;
    binding.lock_variants.clear();
    const KeySym keysym = keysym_of_key(binding.hotkey.key);
    if (keysym == 0) return fail("알 수 없는 키입니다: " + binding.hotkey.key);
    const KeyCode keycode = XKeysymToKeycode(d, keysym);
    if (keycode == 0) return fail("이 키보드에 없는 키입니다: " + binding.hotkey.key);

    const ModifierMasks masks = read_modifier_masks(d);
    binding.keycode = keycode;
    binding.modifiers = x_modifiers(binding.hotkey.modifiers, masks);
    binding.lock_variants = lock_variants(masks);
    // A lock bit that is also a wanted modifier must stay in the comparison, or the hotkey could
    // never match.
    binding.ignored = lock_bits(masks) & ~binding.modifiers;

    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    for (unsigned int locks : binding.lock_variants)
        XGrabKey(d, keycode, binding.modifiers | locks, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    // Grab errors arrive asynchronously, so all variants must have been answered before the result
    // is judged.
    XSync(d, False);
    const int error = gdk_x11_display_error_trap_pop(display);
    if (error == 0) return {};

    // Whatever variants did go through would hold the key half-way.
    ungrab(binding);
    binding.keycode = 0;
    if (error == BadAccess) return fail("다른 프로그램이 이미 쓰고 있습니다");
    return fail("X 서버가 단축키를 받지 않았습니다 (오류 " + std::to_string(error) + ")");
}

void X11HotkeyRegistrar::ungrab(const Binding& binding) {
    // Keycode 0 means AnyKey to X, so going on would release grabs of other bindings as well.
    if (binding.keycode == 0) return;
    Display* d = x_display();
    GdkDisplay* display = gdk_display_get_default();
    // Releasing a variant that never went through is harmless; nothing here is worth reporting.
    gdk_x11_display_error_trap_push(display);
    for (unsigned int locks : binding.lock_variants)
        XUngrabKey(d, binding.keycode, binding.modifiers | locks, DefaultRootWindow(d));
    gdk_x11_display_error_trap_pop_ignored(display);
}

bool X11HotkeyRegistrar::on_key_event(unsigned int keycode, unsigned int state, bool pressed) {
    std::string id;
    if (!pressed) {
        // Releases are matched by keycode alone, because the modifiers may be let go first: after
        // Ctrl+K, K can come up with Ctrl already released.
        if (keycode != held_keycode_ || held_keycode_ == 0) return false;
        id = std::exchange(held_id_, {});
        held_keycode_ = 0;
    } else {
        // For Ctrl+K with Num Lock on, the state is 4 | 16 = 20; dropping the ignored bit 16
        // leaves 4, which equals the binding's modifiers. If two bindings share the same keys, the
        // earlier one is reported.
        auto it = std::ranges::find_if(bindings_, [&](const Binding& b) {
            return b.keycode == keycode && (state & kModifierBits & ~b.ignored) == b.modifiers;
        });
        if (it == bindings_.end()) return false;
        id = it->id;
        // Remembered apart from bindings_, so the release is still reported if the handler removes
        // the binding meanwhile.
        held_keycode_ = keycode;
        held_id_ = id;
    }
    // A copy: the handler may change the bindings.
    if (auto on_key = on_key_) on_key(id, pressed);
    return true;
}

void X11HotkeyRegistrar::on_mapping_changed() {
    // Keycodes and modifier bits may both have moved.
    for (const Binding& binding : bindings_) ungrab(binding);
    // A separate pass after all old grabs are gone: a later ungrab could otherwise undo a new grab
    // that landed on the same keys. A binding that fails now stays in the list with keycode 0 and
    // is tried again at the next mapping change.
    for (Binding& binding : bindings_) (void)grab(binding);
    XFlush(x_display());
}

}  // namespace veltrox
