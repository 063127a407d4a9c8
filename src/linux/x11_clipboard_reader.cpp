#include "linux/x11_clipboard_reader.h"

#include "linux/x11_selection_read.h"

namespace veltrox {

Result<std::optional<ClipboardImage>> X11ClipboardReader::read(const TypePick& pick, uint64_t max_bytes) {
    auto read = x11::SelectionRead::open(x11_);
    if (!read) return fail(read.error());
    auto targets = read->targets();
    if (!targets) return fail(targets.error());
    auto type = pick(*targets);
    if (!type) return std::optional<ClipboardImage>{};
    auto value = read->value(*type, max_bytes);
    if (!value) return fail(value.error());
    return std::optional<ClipboardImage>(ClipboardImage{*type, std::move(value->bytes), value->over_limit});
}

}  // namespace veltrox
