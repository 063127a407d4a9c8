/*
 * Registers system-wide hotkeys and reports both press and release to one handler. WM_HOTKEY
 * reaches window_procedure, which passes the id to on_pressed; that looks up the binding, notes
 * the held key, starts a timer and delivers the press. Each timer tick runs on_release_check,
 * which delivers the release once the key is up. Public methods go through ui_.call, so bindings,
 * handler and held state stay on one thread and need no lock.
 */
#include "windows/win32_hotkeys.h"

#include <algorithm>
#include <utility>

#include "windows/event_window.h"
#include "windows/hotkey_virtual_key.h"
#include "windows/win32_error_text.h"

namespace veltrox {

namespace {

constexpr const wchar_t* kClassName = L"veltrox.hotkeys";
constexpr UINT_PTR kReleaseTimer = 1;
// Short enough that a release follows the key closely, and polled only while a hotkey is held.
constexpr UINT kReleasePollMs = 15;
// RegisterHotKey takes application ids below this.
constexpr int kLastHotkeyId = 0xBFFF;

UINT win32_modifiers(uint8_t modifiers) {
    // Without MOD_NOREPEAT a held key would keep sending WM_HOTKEY, and on_pressed would turn each
    // repeat into a release and a new press.
    UINT bits = MOD_NOREPEAT;
    if (modifiers & kModifierCtrl) bits |= MOD_CONTROL;
    if (modifiers & kModifierAlt) bits |= MOD_ALT;
    if (modifiers & kModifierShift) bits |= MOD_SHIFT;
    if (modifiers & kModifierSuper) bits |= MOD_WIN;
    return bits;
}

// The top bit of the 16-bit state is the one that says the key is down now.
bool key_is_down(unsigned int virtual_key) { return (GetAsyncKeyState(static_cast<int>(virtual_key)) & 0x8000) != 0; }

}  // namespace

Win32HotkeyRegistrar::Win32HotkeyRegistrar(Win32UiThread& ui) : ui_(ui) {
    ui_.call([this] {
        window_ = create_event_window(kClassName, &Win32HotkeyRegistrar::window_procedure, HWND_MESSAGE, this);
        if (!window_) window_error_ = win32_error_text("CreateWindowExW");
    });
}

Win32HotkeyRegistrar::~Win32HotkeyRegistrar() {
    ui_.call([this] {
        // If the window was never made, register_hotkey refused every request, so this list is
        // empty.
        for (const Binding& binding : bindings_) UnregisterHotKey(window_, binding.hotkey_id);
        if (window_) DestroyWindow(window_);  // takes its timer along
    });
}

void Win32HotkeyRegistrar::set_handler(std::function<void(const std::string& id, bool pressed)> on_key) {
    ui_.call([&] { on_key_ = std::move(on_key); });
}

Status Win32HotkeyRegistrar::register_hotkey(const std::string& id, const Hotkey& hotkey) {
    return ui_.call([&]() -> Status {
        if (!window_) return fail(window_error_);
        const unsigned int virtual_key = virtual_key_of_key(hotkey.key);
        if (virtual_key == 0) return fail("알 수 없는 키입니다: " + hotkey.key);
        // Ids run from 1 to 0xBFFF and then start over. unregister_all does not reset the counter,
        // so a press still queued for an old binding does not match a new one registered soon
        // after.
        if (next_hotkey_id_ > kLastHotkeyId) next_hotkey_id_ = 1;
        const int hotkey_id = next_hotkey_id_++;
        if (!RegisterHotKey(window_, hotkey_id, win32_modifiers(hotkey.modifiers), virtual_key)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HOTKEY_ALREADY_REGISTERED) return fail("다른 프로그램이 이미 쓰고 있습니다");
            return fail("Windows가 단축키를 받지 않았습니다: " + win32_error_text(error));
        }
        bindings_.push_back({id, hotkey_id, virtual_key});
        return {};
    });
}

void Win32HotkeyRegistrar::unregister_all() {
    ui_.call([this] {
        for (const Binding& binding : bindings_) UnregisterHotKey(window_, binding.hotkey_id);
        bindings_.clear();
    });
}

void Win32HotkeyRegistrar::on_pressed(int hotkey_id) {
    auto it = std::ranges::find(bindings_, hotkey_id, &Binding::hotkey_id);
    if (it == bindings_.end()) return;  // queued before an unregister
    // One key is followed at a time: a new press ends the one before it.
    if (held_key_ != 0) {
        held_key_ = 0;
        deliver(std::exchange(held_id_, {}), false);
    }
    const Binding pressed = *it;  // the handler may change the bindings
    // The held state and timer are set before the handler runs, so whatever it does, the release
    // can still be found.
    held_key_ = pressed.virtual_key;
    held_id_ = pressed.id;
    SetTimer(window_, kReleaseTimer, kReleasePollMs, nullptr);
    deliver(pressed.id, true);
}

void Win32HotkeyRegistrar::on_release_check() {
    // Only the hotkey's main key is watched: letting go of Ctrl alone in a Ctrl+K hotkey does not
    // end the press.
    if (held_key_ != 0 && key_is_down(held_key_)) return;
    KillTimer(window_, kReleaseTimer);
    if (held_key_ == 0) return;
    held_key_ = 0;
    // The held state is emptied before the handler is called, so a later tick cannot deliver the
    // same release twice.
    deliver(std::exchange(held_id_, {}), false);
}

void Win32HotkeyRegistrar::deliver(const std::string& id, bool pressed) {
    // A copy: the handler may replace itself.
    if (auto on_key = on_key_) on_key(id, pressed);
}

LRESULT CALLBACK Win32HotkeyRegistrar::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages without an owner, and those not handled here, go on to the default procedure.
    auto* self = event_window_owner<Win32HotkeyRegistrar>(window);
    if (self && message == WM_HOTKEY) {
        self->on_pressed(static_cast<int>(wparam));
        return 0;
    }
    if (self && message == WM_TIMER && wparam == kReleaseTimer) {
        self->on_release_check();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace veltrox
