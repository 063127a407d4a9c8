/*
 * Checks that the execution classes of a CommandRegistry do not hold one another up and that
 * failures come back as error answers. Commands are added under a name and a class, then
 * dispatched with a callback that passes the Answer on through a promise. Some commands wait on a
 * shared future, so a test can keep threads busy for as long as it needs, and it must set the
 * release promise before it collects their answers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <stdexcept>
#include <vector>

#include "core/command_registry.h"

namespace veltrox {
namespace {

// Turns the callback style into a blocking call. The promise sits in this stack frame and is
// captured by reference, which works because get() does not return before set_value has been
// called.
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

    // The blocked commands return only after this, so the get() calls below would wait forever if
    // they came first.
    release.set_value();
    for (auto& w : waiting) EXPECT_EQ(w.get_future().get().json, "done");
}

// A recognition that hangs holds a lane thread, never a worker, and a call that finds the lane full is
// answered at once.
TEST(CommandRegistry, RecognitionLaneRefusesWhenFullAndLeavesTheWorkersFree) {
    CommandRegistry registry;
    std::promise<void> release;
    auto released = release.get_future().share();
    registry.add("hanging_recognition", Exec::recognition, [released](const Call&) {
        released.wait();
        return Answer::value("read");
    });
    registry.add("pin", Exec::worker, [](const Call&) { return Answer::value("pinned"); });

    std::vector<std::promise<Answer>> hanging(6);
    std::vector<std::future<Answer>> answers;
    for (auto& h : hanging) {
        answers.push_back(h.get_future());
        registry.dispatch({"hanging_recognition", "overlay-0", Json::object()}, [&h](Answer a) { h.set_value(std::move(a)); });
    }
    std::vector<Answer> refused;
    // A zero wait only polls, so a refusal has to be ready once dispatch has returned. Taking the
    // answer leaves the future invalid, and the valid() check further down uses that to find the
    // calls still hanging: 6 sent minus 4 refused leaves 2.
    for (auto& a : answers) {
        if (a.wait_for(std::chrono::seconds(0)) == std::future_status::ready) refused.push_back(a.get());
    }
    EXPECT_EQ(refused.size(), 4u);
    for (const Answer& a : refused) EXPECT_EQ(a.error, kRecognitionBusyText);
    EXPECT_EQ(dispatch_and_wait(registry, {"pin", "overlay-0", Json::object()}).json, "pinned");

    release.set_value();
    for (auto& a : answers) {
        if (a.valid()) {
            EXPECT_EQ(a.get().json, "read");
        }
    }
    // Free again once the hanging ones have ended.
    for (int tries = 0;; ++tries) {
        // The lane may still count as full just after the last answer arrives, so a refusal is
        // retried, up to 1000 pauses of 5 ms or about five seconds.
        Answer again = dispatch_and_wait(registry, {"hanging_recognition", "overlay-0", Json::object()});
        if (again.kind == Answer::Kind::json) break;
        ASSERT_LT(tries, 1000) << again.error;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace
}  // namespace veltrox
