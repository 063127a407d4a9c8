#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace veltrox {

// A file of the page bundle, from the program's own resources; nothing for a name the bundle lacks.
// The bytes live as long as the program.
std::optional<std::span<const uint8_t>> bundled_page(std::string_view name);

}  // namespace veltrox
