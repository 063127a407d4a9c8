#pragma once
#include "core/session.h"

namespace veltrox {

// A new pin was made from the open edit: the edited pin goes for good when the session ends.
void mark_edit_replaced(Session& session);

}  // namespace veltrox
