#include "core/pin_actions.h"

#include "core/background_jobs.h"

namespace veltrox {

void start_pin_action(const CommandRegistry& commands, std::string_view name) {
    run_background_job(JobKind::pin_action, [&commands, call = Call{std::string(name), "", Json::object()}]() -> Status {
        Answer answer = commands.run(call);
        if (answer.kind == Answer::Kind::error) return fail(answer.error);
        return {};
    });
}

}  // namespace veltrox
