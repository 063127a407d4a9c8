#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/clipboard.h"

namespace veltrox {

// Picks the type to read among those the owner offers, in its order; nullopt: none of them.
using TypePick = std::function<std::optional<std::string>(const std::vector<std::string>&)>;

// Another owner's clipboard, read off the UI thread on a connection of its own, so the UI thread only ever
// serves the app's own clipboard and never waits: the types on offer, then one type's bytes, never more
// than the cap of them. One backend per display server.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;
    // No owner, or no type picked, is an empty optional.
    virtual Result<std::optional<ClipboardImage>> read(const TypePick& pick, uint64_t max_bytes) = 0;
};

}  // namespace veltrox
