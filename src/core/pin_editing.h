#pragma once
#include <chrono>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/call.h"
#include "base/image.h"
#include "base/rect.h"
#include "core/command_registry.h"
#include "core/session.h"
#include "platform/window_host.h"

namespace veltrox {

class CaptureSession;

inline constexpr const char* kEditWhileScrollingText = "스크롤 캡처 중에는 편집할 수 없습니다";
inline constexpr const char* kAlreadyCapturingText = "이미 캡처 중입니다";

// Time for a hidden pin to leave the screen before the monitors are grabbed.
inline constexpr std::chrono::milliseconds kPinHideWait{200};

// A pin reopened in the overlay: its picture as the page drew it, and where it stood.
struct PinEditInput {
    RgbaImage picture;
    Rect rect;  // global; the picture's size
};

// Where the pin landed in the frozen screen: the monitor's index and the picture's visible part, monitor-local.
struct PinPlacement {
    size_t monitor = 0;
    Rect preselect;
};

// Paints the pin into the raw capture of the monitor showing most of it and makes the covered
// pixels opaque; none, and nothing painted, when the pin is on no monitor.
std::optional<PinPlacement> composite_pin(const PinEditInput& edit, const std::vector<Rect>& monitors,
                                          std::vector<Bytes>& captures);

// A new pin was made from the open edit: the edited pin goes for good when the session ends.
void mark_edit_replaced(Session& session);

// The end of a session with a pin under edit: the pin goes if it was replaced, else it comes back.
void settle_pin_edit(Session& session, WindowHost& host);

// `pin_edit`: hides the calling pin and reopens its picture in a capture session.
class PinEditing {
public:
    PinEditing(Session& session, WindowHost& host, CaptureSession& capture,
               std::chrono::milliseconds hide_wait = kPinHideWait);

    void register_commands(CommandRegistry& commands);

private:
    Answer pin_edit(const Call& call);

    Session& session_;
    WindowHost& host_;
    CaptureSession& capture_;
    std::chrono::milliseconds hide_wait_;
};

}  // namespace veltrox
