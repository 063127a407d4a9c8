#pragma once
#include <string_view>

namespace veltrox {

// One line on standard error; lines from different threads never interleave.
void diagnostic(std::string_view line);

}  // namespace veltrox
