/*
 * Runs a job on a detached thread, so the caller cannot wait for it and whatever the job refers to
 * must outlive it. A std::exception becomes a failed Status and is reported like a returned
 * failure.
 */
#include "core/background_jobs.h"

#include <exception>
#include <thread>

#include "core/diagnostics.h"

namespace veltrox {

std::string job_failure_prefix(JobKind kind) {
    switch (kind) {
        case JobKind::capture: return "capture failed: ";
        case JobKind::pin_edit: return "edit failed: ";
        case JobKind::pin_action: return "고정 동작 실패: ";
    }
    return "job failed: ";
}

void run_background_job(JobKind kind, std::function<Status()> job, std::function<void()> on_failure) {
    std::thread([kind, job = std::move(job), on_failure = std::move(on_failure)] {
        Status outcome;
        // An exception that left the thread function would terminate the process.
        try {
            outcome = job();
        } catch (const std::exception& e) {
            outcome = fail(e.what());
        }
        if (outcome) return;
        if (on_failure) on_failure();
        diagnostic(job_failure_prefix(kind) + outcome.error());
    }).detach();
}

}  // namespace veltrox
