/*
 * Lets a pin window send its own picture back for editing. The PNG in the call body is decoded,
 * joined with the window's current position and passed to the capture session; the first step that
 * fails ends the command with its error.
 */
#include "core/pin_editing.h"

#include <utility>

#include "core/command_args.h"
#include "core/labels.h"
#include "codec/png_decode.h"

namespace veltrox {

PinEditing::PinEditing(WindowHost& host, CaptureSession& capture) : host_(host), capture_(capture) {}

void PinEditing::register_commands(CommandRegistry& commands) {
    commands.add("pin_edit", Exec::worker, [this](const Call& call) { return pin_edit(call); });
}

Answer PinEditing::pin_edit(const Call& call) {
    if (!is_pin_label(call.label)) return Answer::failure(kForeignWindowText);
    auto body = raw_body(call);
    if (!body) return Answer::failure(body.error());
    auto picture = decode_png((*body)->bytes);
    if (!picture) return Answer::failure(picture.error());
    auto position = host_.get_position(call.label);
    if (!position) return Answer::failure(position.error());
    // Built before the picture is moved from below, because it takes its size from there.
    const Rect rect{position->x, position->y, picture->width, picture->height};
    auto started = capture_.start_pin_edit(PinEditInput{std::move(*picture), rect, call.label});
    return started ? Answer::null() : Answer::failure(started.error());
}

}  // namespace veltrox
