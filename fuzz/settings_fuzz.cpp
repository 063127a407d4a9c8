#include <cstdint>
#include <string_view>

#include "core/settings.h"
#include "fuzz_check.h"

using namespace veltrox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Settings settings = parse_settings(std::string_view(reinterpret_cast<const char*>(data), size));
    // What loads is written back in a form that loads to the same record.
    const auto written = serialize_settings(settings);
    FUZZ_CHECK(written.has_value());
    FUZZ_CHECK(parse_settings(*written) == settings);
    return 0;
}
