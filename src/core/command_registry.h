#pragma once
#include <functional>
#include <map>
#include <string>

#include "base/call.h"
#include "core/worker_pool.h"

namespace veltrox {

// Where a command runs: quick ones as they arrive, the rest on the worker pool, and those that wait on
// the recognition program on a small lane of their own, refused at once while it is full, so a program
// that hangs can never hold every worker nor leave a call waiting unanswered.
enum class Exec { quick, worker, recognition };

inline constexpr const char* kRecognitionBusyText = "앞서 시작한 문자 인식이 아직 끝나지 않았습니다. 잠시 후 다시 시도하세요";

using CommandFn = std::function<Answer(const Call&)>;

// Commands by exact name; each module registers the ones it owns.
class CommandRegistry {
public:
    CommandRegistry();

    void add(std::string name, Exec exec, CommandFn fn);
    bool has(const std::string& name) const;

    // Runs the call off the caller's thread and hands the answer to `reply`
    // (on a pool thread). Unknown names and escaping exceptions become errors.
    void dispatch(Call call, std::function<void(Answer)> reply);

    // Runs the call on the current thread; for tests and internal callers.
    Answer run(const Call& call) const;

private:
    struct Entry {
        Exec exec;
        CommandFn fn;
    };
    std::map<std::string, Entry> commands_;
    // Quick commands never queue behind a worker command waiting on a dialog.
    WorkerPool quick_pool_;
    WorkerPool worker_pool_;
    WorkerPool recognition_lane_;
};

std::string unknown_command_text(const std::string& name);

}  // namespace veltrox
