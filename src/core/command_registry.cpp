/*
 * Keeps handlers by name and runs them either directly or on the pool their Exec value selects.
 * dispatch wraps run in a job, so lookup failures and exceptions reach the reply as failed
 * answers.
 */
#include "core/command_registry.h"

#include <exception>

namespace veltrox {

std::string unknown_command_text(const std::string& name) { return "알 수 없는 명령입니다: " + name; }

CommandRegistry::CommandRegistry() : quick_pool_(2), worker_pool_(4), recognition_lane_(2) {}

// A second registration under the same name replaces the first. The map has no lock, so
// registration must be finished before other threads dispatch.
void CommandRegistry::add(std::string name, Exec exec, CommandFn fn) {
    commands_[std::move(name)] = Entry{exec, std::move(fn)};
}

bool CommandRegistry::has(const std::string& name) const { return commands_.contains(name); }

Answer CommandRegistry::run(const Call& call) const {
    auto found = commands_.find(call.name);
    if (found == commands_.end()) return Answer::failure(unknown_command_text(call.name));
    try {
        return found->second.fn(call);
    } catch (const std::exception& e) {
        return Answer::failure(e.what());
    } catch (...) {
        return Answer::failure("알 수 없는 오류가 발생했습니다");
    }
}

void CommandRegistry::dispatch(Call call, std::function<void(Answer)> reply) {
    auto found = commands_.find(call.name);
    if (found == commands_.end()) {
        // Answered at once on the caller's thread, without using a pool.
        reply(Answer::failure(unknown_command_text(call.name)));
        return;
    }
    // The reply is copied, not moved, because a full recognition lane still needs it below.
    auto job = [this, call = std::move(call), reply] { reply(run(call)); };
    switch (found->second.exec) {
        case Exec::quick: return quick_pool_.submit(std::move(job));
        case Exec::worker: return worker_pool_.submit(std::move(job));
        case Exec::recognition:
            if (!recognition_lane_.try_submit(std::move(job))) reply(Answer::failure(kRecognitionBusyText));
            return;
    }
}

}  // namespace veltrox
