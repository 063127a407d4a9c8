#include "core/pin_editing.h"

namespace veltrox {

void mark_edit_replaced(Session& session) {
    (void)session.editing_pin.with([&](auto& pin) {
        if (pin) session.edit_consumed = true;
    });
}

}  // namespace veltrox
