#pragma once
#include <nlohmann/json.hpp>

namespace veltrox {

using Json = nlohmann::json;

}  // namespace veltrox
