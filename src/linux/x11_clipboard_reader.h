#pragma once
#include "linux/clipboard_reader.h"
#include "linux/x11_display.h"

namespace veltrox {

// The X11 CLIPBOARD selection through a window of its own on a private connection.
class X11ClipboardReader final : public ClipboardReader {
public:
    Result<std::optional<ClipboardImage>> read(const TypePick& pick, uint64_t max_bytes) override;

private:
    x11::Connection x11_;
};

}  // namespace veltrox
