/*
 * Captures diagnostics by installing a process-wide sink that appends to a list under a mutex and
 * wakes waiting tests.
 */
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/diagnostics.h"

namespace veltrox {

// Collects diagnostic lines while it lives and lets a test wait for them.
struct DiagnosticLines {
    DiagnosticLines() {
        set_diagnostic_sink([this](std::string_view line) {
            std::lock_guard<std::mutex> held(mutex);
            lines.emplace_back(line);
            arrived.notify_all();
        });
    }
    // The sink holds `this`, so it is replaced by an empty one before the members go away.
    ~DiagnosticLines() { set_diagnostic_sink({}); }
    std::vector<std::string> wait_for(size_t count) {
        std::unique_lock<std::mutex> held(mutex);
        arrived.wait_for(held, std::chrono::seconds(5), [&] { return lines.size() >= count; });
        // Also reached after five seconds without enough lines, so callers must check the size.
        return lines;
    }
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> held(mutex);
        return lines;
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> lines;
};

}  // namespace veltrox
