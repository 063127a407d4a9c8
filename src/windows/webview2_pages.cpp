#include "windows/webview2_pages.h"

#include <windows.h>

#include "windows/resource_ids.h"

namespace veltrox {

namespace {

struct PageResource {
    std::string_view name;
    int id;
};

constexpr PageResource kPages[] = {
    {"index.html", VELTROX_PAGE_INDEX_HTML},
    {"app.js", VELTROX_PAGE_APP_JS},
    {"app.css", VELTROX_PAGE_APP_CSS},
};

}  // namespace

std::optional<std::span<const uint8_t>> bundled_page(std::string_view name) {
    for (const auto& page : kPages) {
        if (page.name != name) continue;
        HMODULE program = GetModuleHandleW(nullptr);
        HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(page.id), RT_RCDATA);
        if (!found) return std::nullopt;
        HGLOBAL loaded = LoadResource(program, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (!bytes) return std::nullopt;
        return std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), SizeofResource(program, found));
    }
    return std::nullopt;
}

}  // namespace veltrox
