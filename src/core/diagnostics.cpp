/*
 * Writes diagnostic lines to standard error or a replaceable sink, with one mutex guarding both.
 */
#include "core/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace veltrox {

namespace {
std::mutex serial;
std::function<void(std::string_view)> sink;
}  // namespace

void diagnostic(std::string_view line) {
    std::lock_guard<std::mutex> held(serial);
    // The sink runs under the lock, so it must not call back into these functions.
    if (sink) return sink(line);
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void set_diagnostic_sink(std::function<void(std::string_view)> new_sink) {
    std::lock_guard<std::mutex> held(serial);
    sink = std::move(new_sink);
}

}  // namespace veltrox
