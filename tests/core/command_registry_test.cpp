#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <vector>

#include "core/command_registry.h"

namespace veltrox {
namespace {

Answer dispatch_and_wait(CommandRegistry& registry, Call call) {
    std::promise<Answer> answer;
    registry.dispatch(std::move(call), [&](Answer a) { answer.set_value(std::move(a)); });
    return answer.get_future().get();
}

TEST(CommandRegistry, UnknownNamesThrowingCommandsAndPools) {
    CommandRegistry registry;
    std::promise<void> release;
    auto released = release.get_future().share();
    registry.add("blocked_worker", Exec::worker, [released](const Call&) {
        released.wait();
        return Answer::value("done");
    });
    registry.add("quick", Exec::quick, [](const Call& call) { return Answer::value(call.label); });
    registry.add("throws", Exec::quick, [](const Call&) -> Answer { throw std::runtime_error("터짐"); });

    Answer unknown = dispatch_and_wait(registry, {"get_capturex", "main", Json::object()});
    EXPECT_EQ(unknown.kind, Answer::Kind::error);
    EXPECT_EQ(unknown.error, "알 수 없는 명령입니다: get_capturex");

    // Worker commands waiting on the user must not hold up quick ones.
    std::vector<std::promise<Answer>> waiting(4);
    for (auto& w : waiting)
        registry.dispatch({"blocked_worker", "main", Json::object()}, [&w](Answer a) { w.set_value(std::move(a)); });
    Answer quick = dispatch_and_wait(registry, {"quick", "pin-3", Json::object()});
    EXPECT_EQ(quick.json, "pin-3");

    Answer thrown = dispatch_and_wait(registry, {"throws", "main", Json::object()});
    EXPECT_EQ(thrown.kind, Answer::Kind::error);
    EXPECT_EQ(thrown.error, "터짐");

    release.set_value();
    for (auto& w : waiting) EXPECT_EQ(w.get_future().get().json, "done");
}

}  // namespace
}  // namespace veltrox
