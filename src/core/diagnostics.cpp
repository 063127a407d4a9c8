#include "core/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace veltrox {

void diagnostic(std::string_view line) {
    static std::mutex serial;
    std::string text(line);
    text += '\n';
    std::lock_guard<std::mutex> held(serial);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace veltrox
