#pragma once
#include <functional>
#include <string_view>

namespace veltrox {

// One line on standard error; lines from different threads never interleave.
void diagnostic(std::string_view line);

// Sends the lines elsewhere (tests); an empty sink restores standard error.
void set_diagnostic_sink(std::function<void(std::string_view)> sink);

}  // namespace veltrox
