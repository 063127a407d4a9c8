#pragma once
#include <expected>
#include <string>

namespace veltrox {

// Failures carry the text the user or the diagnostic line will show.
template <typename T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace veltrox
