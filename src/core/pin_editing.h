#pragma once
#include "base/call.h"
#include "core/capture_session.h"
#include "core/command_registry.h"
#include "platform/window_host.h"

namespace veltrox {

// `pin_edit`: the calling pin's picture, read and checked, handed to the capture session to reopen.
class PinEditing {
public:
    PinEditing(WindowHost& host, CaptureSession& capture);

    void register_commands(CommandRegistry& commands);

private:
    Answer pin_edit(const Call& call);

    WindowHost& host_;
    CaptureSession& capture_;
};

}  // namespace veltrox
