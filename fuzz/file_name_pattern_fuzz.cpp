/*
 * Builds file names from arbitrary patterns at one fixed time and checks the extension, the length
 * limit, the forbidden characters and both ends of the stem for each image format. Names are built
 * even from patterns that fail validation, so build_file_name has to cope with them by itself.
 */
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "core/file_name_pattern.h"
#include "core/utf8_text.h"
#include "fuzz_check.h"

using namespace veltrox;

namespace {

// Stray bytes come back as NUL, so they count as forbidden too.
bool forbidden_in_name(char32_t cp) {
    // Control characters, DEL and the characters Windows reserves in file names.
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || std::u32string_view(U"/\\:*?\"<>|").contains(cp);
}

bool trimmed_at_end(char32_t cp) { return cp == U'.' || is_white_space(cp); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view pattern(reinterpret_cast<const char*>(data), size);
    // 2026-03-09 07:05:04: one-digit fields show how padding flags behave.
    std::tm at{};
    // tm counts years from 1900 and months from 0, so 126 and 2 mean March 2026.
    at.tm_year = 126;
    at.tm_mon = 2;
    at.tm_mday = 9;
    at.tm_hour = 7;
    at.tm_min = 5;
    at.tm_sec = 4;
    const auto verdict = validate_file_name_pattern(pattern);
    FUZZ_CHECK(verdict || !verdict.error().empty());
    for (const ImageFormat format : {ImageFormat::png, ImageFormat::jpg}) {
        const std::string name = build_file_name(pattern, at, format);
        const std::string extension = "." + std::string(image_format_text(format));
        // The strict size comparison also proves the stem is not empty, which front() and back()
        // below rely on.
        FUZZ_CHECK(name.size() > extension.size() && name.ends_with(extension));
        FUZZ_CHECK(name.size() <= kMaxBuiltNameBytes);
        const auto stem = utf8_scalars(std::string_view(name).substr(0, name.size() - extension.size()), U'\0');
        FUZZ_CHECK(std::none_of(stem.begin(), stem.end(), forbidden_in_name));
        FUZZ_CHECK(!trimmed_at_end(stem.front()) && !trimmed_at_end(stem.back()));
    }
    return 0;
}
