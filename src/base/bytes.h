#pragma once
#include <cstdint>
#include <vector>

namespace veltrox {

using Bytes = std::vector<uint8_t>;

}  // namespace veltrox
