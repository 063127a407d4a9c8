#pragma once
#include <functional>
#include <string>

#include "base/result.h"

namespace veltrox {

// The jobs the core starts on their own threads; a failure is only a diagnostic line.
enum class JobKind { capture, pin_edit, pin_action };

// The prefix of the diagnostic line written when a job of that kind fails.
std::string job_failure_prefix(JobKind kind);

// Starts `job` on a new thread and returns at once. When it fails, `on_failure`
// (if any) runs on the same thread before the line is written.
void run_background_job(JobKind kind, std::function<Status()> job, std::function<void()> on_failure = {});

}  // namespace veltrox
