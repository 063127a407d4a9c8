/*
 * Builds each pin label from a counter that advances with every call.
 */
#include "core/session.h"

#include "core/labels.h"

namespace veltrox {

std::string Session::next_pin_label() { return pin_label(pin_counter.fetch_add(1)); }

}  // namespace veltrox
