/*
 * Turns an overlay selection, a clipboard image or a remembered closed pin into a labelled window,
 * and takes such windows down again. All three sources end in create_pin, which stores the PNG
 * bytes in the session under a new label before opening the window; get_pin hands those bytes back
 * by label. Closing a pin moves its record into a bounded list, and restoring pops that list from
 * the newest end. The hidden and click-through flags cover all pins together, and create_pin
 * consults both when it adds one.
 */
#include "core/pins.h"

#include <algorithm>
#include <optional>

#include "core/clipboard_image.h"
#include "core/command_args.h"
#include "core/geometry.h"
#include "core/labels.h"
#include "core/pin_actions.h"
#include "core/pin_geometry.h"
#include "codec/png_decode.h"
#include "codec/png_encode.h"
#include "core/region_header.h"
#include "core/window_placement.h"
#include "core/window_presets.h"

namespace veltrox {

namespace {

// Scaled to fit `share` of the monitor, never enlarged, centred on `centre` and kept inside the monitor.
Rect fit_on_monitor(uint32_t width, uint32_t height, double share, Point centre, const Rect& monitor) {
    // The tightest of width, height and 1.0 wins. A 4000×1000 picture at share 0.8 on a 1920×1080
    // monitor gets min(0.384, 0.864, 1.0) = 0.384 and becomes 1536×384. The inner max keeps an
    // empty picture from dividing by zero.
    const double s = std::min({share * monitor.w / std::max(width, 1u), share * monitor.h / std::max(height, 1u), 1.0});
    // A very thin picture could round to 0 here, so each side keeps at least one pixel.
    const uint32_t w = std::max<uint32_t>(1, round_saturated<uint32_t>(width * s));
    const uint32_t h = std::max<uint32_t>(1, round_saturated<uint32_t>(height * s));
    auto start = [](int32_t centre, uint32_t size, int32_t monitor_start, uint32_t monitor_size) {
        const int64_t lo = monitor_start;
        // Never below lo, since std::clamp needs an ordered range. With a 1536 wide pin on a
        // monitor spanning 0 to 1920, hi is 384, so a centre at 1800 asks for 1032 and gets 384.
        const int64_t hi = std::max(lo, lo + monitor_size - size);
        return round_saturated<int32_t>(static_cast<double>(std::clamp<int64_t>(centre - int64_t{size / 2}, lo, hi)));
    };
    return Rect{start(centre.x, w, monitor.x, monitor.w), start(centre.y, h, monitor.y, monitor.h), w, h};
}

// The 64-bit parameters let two 32-bit coordinates add up without overflow; the result is then cut
// to the int32_t range instead of wrapping.
int32_t saturated_sum(int64_t a, int64_t b) { return round_saturated<int32_t>(static_cast<double>(a + b)); }

}  // namespace

Pins::Pins(PinsDeps deps) : deps_(std::move(deps)) {}

void Pins::register_commands(CommandRegistry& commands) {
    // Registered through the capture session because its answer also carries a capture outcome,
    // unlike the plain commands below.
    deps_.capture.add_overlay_action(commands, "pin_image", Exec::worker,
                                     [this](const Call& call) { return pin_image(call); });
    commands.add("get_pin", Exec::quick, [this](const Call& call) { return get_pin(call); });
    // The label comes from the calling window and not from an argument, so a pin can close or
    // delete only itself.
    auto from_pin = [](std::function<Answer(const std::string&)> command) {
        return [command = std::move(command)](const Call& call) {
            if (!is_pin_label(call.label)) return Answer::failure(kForeignWindowText);
            return command(call.label);
        };
    };
    commands.add("close_pin", Exec::quick, from_pin([this](const std::string& label) { return close_pin(label); }));
    commands.add("delete_pin", Exec::quick, from_pin([this](const std::string& label) { return delete_pin(label); }));

    // Hotkeys and the tray run these with no calling window; a page must not reach them.
    auto action = [](std::function<Status()> run) {
        return [run = std::move(run)](const Call& call) {
            if (!call.label.empty()) return Answer::failure(kForeignWindowText);
            auto done = run();
            return done ? Answer::null() : Answer::failure(done.error());
        };
    };
    commands.add(std::string(kPasteAction), Exec::quick, action([this] { return pin_clipboard(); }));
    commands.add(std::string(kRestoreAction), Exec::quick, action([this] { return restore_closed_pin(); }));
    commands.add(std::string(kToggleHideAction), Exec::quick, action([this]() -> Status {
                     toggle_pins_hidden();
                     return {};
                 }));
    commands.add(std::string(kToggleClickThroughAction), Exec::quick, action([this]() -> Status {
                     toggle_click_through();
                     return {};
                 }));
}

// The atomic increment gives concurrent callers different numbers.
std::string Pins::next_pin_label() { return pin_label(pin_counter_.fetch_add(1)); }

Status Pins::create_pin(Bytes png, const Rect& rect) {
    // The record goes in before the window exists, so the page can fetch its picture as soon as it
    // loads.
    const std::string label = next_pin_label();
    auto stored = deps_.session.pins.with(
        [&](auto& pins) { pins[label] = PinRecord{std::move(png), rect.w, rect.h}; });
    if (!stored) return stored;
    // A new pin never appears while the others stay hidden.
    if (pins_hidden_) toggle_pins_hidden();
    const bool click_through = click_through_;
    if (auto created = deps_.host.create_window(label, "view=pin&label=" + label, pin_window_attributes()); !created)
        return created;
    // Position and mouse handling are set before show, so the pin does not appear in the wrong
    // place or with the wrong click behaviour.
    if (auto placed = place_window(deps_.host, label, rect); !placed) return placed;
    if (auto ignoring = deps_.host.set_ignore_mouse(label, click_through); !ignoring) return ignoring;
    return deps_.host.show(label);
}

// Decoding serves to reject a broken PNG and to learn the size; the bytes stored and saved are the
// ones received. All checks come before auto_save, so a rejected call saves nothing.
OverlayAnswer Pins::pin_image(const Call& call) {
    auto body = raw_body(call);
    if (!body) return Answer::failure(body.error());
    const Bytes& png = (*body)->bytes;
    auto picture = decode_png({png.data(), png.size()});
    if (!picture) return Answer::failure(picture.error());
    auto region = region_of(**body);
    if (!region) return Answer::failure(kNoRegionText);
    auto monitor = deps_.capture.monitor_of_overlay(call.label);
    if (!monitor) return Answer::failure(kNoCaptureText);

    if (deps_.auto_save) deps_.auto_save({png.data(), png.size()});
    // One physical pixel per image pixel, exactly over the selection.
    Rect rect{saturated_sum(monitor->x, region->x), saturated_sum(monitor->y, region->y), picture->width,
              picture->height};
    if (auto created = create_pin(png, rect); !created) return Answer::failure(created.error());
    return {Answer::null(), CaptureOutcome::pinned};
}

Answer Pins::get_pin(const Call& call) {
    auto args = decode_args<std::string>(call, {"label"});
    if (!args) return Answer::failure(args.error());
    // The bytes are copied inside the lock, because a close on another thread may remove the
    // record right after. The outer result reports a poisoned lock, the inner optional an unknown
    // label.
    auto png = deps_.session.pins.with([&](auto& pins) -> std::optional<Bytes> {
        auto found = pins.find(std::get<0>(*args));
        if (found == pins.end()) return std::nullopt;
        return found->second.png;
    });
    if (!png) return Answer::failure(png.error());
    if (!*png) return Answer::failure(kNoPinText);
    return Answer::raw(std::move(**png));
}

void Pins::remember(ClosedPin closed) {
    (void)closed_pins_.with([&](auto& closed_pins) {
        closed_pins.push_back(std::move(closed));
        while (closed_pins.size() > kMaxClosedPins) closed_pins.pop_front();
    });
}

Result<std::optional<PinRecord>> Pins::take_record(const std::string& label) {
    // Extracting the node lets the PNG be moved out instead of copied. The pins lock is released
    // before the thumbnails lock is taken, so the two are not held together here.
    auto taken = deps_.session.pins.with([&](auto& pins) -> std::optional<PinRecord> {
        auto node = pins.extract(label);
        if (!node) return std::nullopt;
        return std::move(node.mapped());
    });
    // Its thumbnail entry would never be read again: labels are not reused.
    if (taken) (void)deps_.session.thumbnails.with([&](auto& thumbnails) { thumbnails.erase(label); });
    return taken;
}

// The rectangle is read while the window still exists. If that read fails, or the pin has no
// record, the window is closed all the same but nothing is remembered.
Answer Pins::close_pin(const std::string& label) {
    auto rect = window_rect(deps_.host, label);
    auto record = take_record(label);
    if (!record) return Answer::failure(record.error());
    if (rect && *record) {
        // The centre is kept rather than the corner, so a pin that was zoomed comes back around
        // the same spot at its creation size. A pin at x 100 with width 301 is remembered at 100 +
        // 150 = 250.
        remember(ClosedPin{std::move((*record)->png), (*record)->width, (*record)->height,
                           saturated_sum(rect->x, rect->w / 2), saturated_sum(rect->y, rect->h / 2)});
    }
    deps_.host.close(label);
    return Answer::null();
}

// Unlike close_pin, drops the record for good, so restore_closed_pin cannot bring it back.
Answer Pins::delete_pin(const std::string& label) {
    auto record = take_record(label);
    if (!record) return Answer::failure(record.error());
    deps_.host.close(label);
    return Answer::null();
}

Result<Rect> Pins::monitor_at(Point at) {
    auto monitors = monitor_rects(deps_.host);
    if (!monitors) return fail(monitors.error());
    return monitor_at_point(*monitors, at);
}

// An unreadable clipboard and one without an image both fall through to restoring. An image that
// was read but cannot be converted is reported as an error instead.
Status Pins::pin_clipboard() {
    if (!deps_.clipboard) return fail(kNoClipboardText);
    auto read = deps_.clipboard->read_image(kClipboardImageMaxBytes);
    // Nothing to paste: the key brings back the last closed pin instead.
    if (!read || !*read) return restore_closed_pin();
    auto image = clipboard_pixels(*deps_.clipboard, **read);
    read->reset();  // the encoded bytes are not needed beside the pixels
    if (!image) return fail(image.error());
    auto png = encode_png(*image);
    if (!png) return fail(png.error());
    return pin_at_cursor(std::move(*png), image->width, image->height);
}

Status Pins::pin_at_cursor(Bytes png, uint32_t width, uint32_t height) {
    if (!deps_.input) return fail(kNoPointerText);
    auto cursor = deps_.input->cursor_position();
    if (!cursor) return fail(cursor.error());
    auto monitor = monitor_at(*cursor);
    if (!monitor) return fail(monitor.error());
    return create_pin(std::move(png), fit_on_monitor(width, height, kClipboardPinShare, *cursor, *monitor));
}

// The newest entry is popped under the lock, and the window work runs after its release. With
// nothing to restore the command succeeds and does nothing.
Status Pins::restore_closed_pin() {
    auto taken = closed_pins_.with([](auto& closed_pins) -> std::optional<ClosedPin> {
        if (closed_pins.empty()) return std::nullopt;
        ClosedPin newest = std::move(closed_pins.back());
        closed_pins.pop_back();
        return newest;
    });
    if (!taken) return fail(taken.error());
    if (!*taken) return {};
    ClosedPin& entry = **taken;
    const Point centre{entry.center_x, entry.center_y};
    auto monitor = monitor_at(centre);
    if (!monitor) {
        // Puts the entry back at the newest end, so the next attempt finds it again.
        remember(std::move(entry));
        return fail(monitor.error());
    }
    // Share 1.0 keeps the creation size unless it exceeds the monitor; only then is the pin
    // shrunk.
    return create_pin(std::move(entry.png), fit_on_monitor(entry.width, entry.height, 1.0, centre, *monitor));
}

void Pins::toggle_pins_hidden() {
    const bool hidden = pins_hidden_;
    // The host lists other windows too, so labels are filtered. A failure on one pin is ignored so
    // that the rest still change.
    for (const std::string& label : deps_.host.list_windows()) {
        if (!is_pin_label(label)) continue;
        (void)(hidden ? deps_.host.show(label) : deps_.host.hide(label));
    }
    pins_hidden_ = !hidden;
}

void Pins::toggle_click_through() {
    const bool through = !click_through_;
    for (const std::string& label : deps_.host.list_windows())
        if (is_pin_label(label)) (void)deps_.host.set_ignore_mouse(label, through);
    // Stored for create_pin, which applies it to pins made later.
    click_through_ = through;
}

}  // namespace veltrox
