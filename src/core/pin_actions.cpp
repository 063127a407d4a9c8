/*
 * Recognises the four pin action names and runs a named command from the registry as a background
 * job.
 */
#include "core/pin_actions.h"

#include "core/background_jobs.h"

namespace veltrox {

bool is_pin_action(std::string_view name) {
    return name == kPasteAction || name == kRestoreAction || name == kToggleHideAction ||
           name == kToggleClickThroughAction;
}

void start_pin_action(const CommandRegistry& commands, std::string_view name) {
    // The empty label stands for no calling window. The registry is captured by reference and must
    // outlive the job.
    run_background_job(JobKind::pin_action, [&commands, call = Call{std::string(name), "", Json::object()}]() -> Status {
        Answer answer = commands.run(call);
        if (answer.kind == Answer::Kind::error) return fail(answer.error);
        return {};
    });
}

}  // namespace veltrox
