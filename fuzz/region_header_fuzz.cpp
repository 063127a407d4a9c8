/*
 * Checks that region_of reads the x-region header just as parse_region reads the same text, and
 * that an accepted point survives being written out and parsed again.
 */
#include <cstdint>
#include <string>

#include "core/region_header.h"
#include "fuzz_check.h"

using namespace veltrox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto point = parse_region(text);
    RawBody body;
    body.headers["x-region"] = text;
    FUZZ_CHECK(region_of(body) == point);
    if (!point) return 0;
    FUZZ_CHECK(text.find_first_not_of("+-0123456789,") == std::string::npos);
    FUZZ_CHECK(parse_region(std::to_string(point->x) + "," + std::to_string(point->y)) == point);
    return 0;
}
