#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "core/command_registry.h"
#include "core/labels.h"
#include "core/poison_lock.h"
#include "core/session.h"

namespace veltrox {
namespace {

TEST(PoisonLock, ExceptionInsideDamagesTheLockForGood) {
    PoisonLock<std::vector<int>> lock;
    ASSERT_TRUE(lock.with([](auto& v) { v.push_back(1); }));
    EXPECT_THROW((void)lock.with([](auto& v) {
        v.push_back(2);
        throw std::runtime_error("mid-update");
    }),
                 std::runtime_error);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto later = lock.with([](auto& v) { return v.size(); });
        ASSERT_FALSE(later);
        EXPECT_EQ(later.error(), "poisoned lock: another task failed inside");
    }
    std::thread other([&] { EXPECT_FALSE(lock.lock()); });
    other.join();
}

TEST(PoisonLock, ExceptionAfterReleaseLeavesItUsable) {
    PoisonLock<int> lock(3);
    try {
        { auto guard = lock.lock(); ASSERT_TRUE(guard); **guard = 4; }
        throw std::runtime_error("after the section");
    } catch (const std::runtime_error&) {}
    auto value = lock.with([](int& v) { return v; });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 4);
}

TEST(PoisonLock, SessionLocksAreIndependent) {
    Session session;
    EXPECT_THROW((void)session.overlays.with([](auto&) { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_FALSE(session.overlays.lock());
    EXPECT_TRUE(session.pins.lock());
    EXPECT_TRUE(session.thumbnails.lock());
}

TEST(Session, PinLabelsAreUniqueAcrossThreads) {
    Session session;
    std::vector<std::future<std::vector<std::string>>> workers;
    for (int t = 0; t < 4; ++t)
        workers.push_back(std::async(std::launch::async, [&] {
            std::vector<std::string> mine;
            for (int i = 0; i < 250; ++i) mine.push_back(session.next_pin_label());
            return mine;
        }));
    std::set<std::string> all;
    for (auto& w : workers)
        for (auto& label : w.get()) all.insert(label);
    EXPECT_EQ(all.size(), 1000u);
    EXPECT_TRUE(all.contains("pin-0"));
    EXPECT_TRUE(all.contains("pin-999"));
}

struct LabelCase {
    const char* label;
    std::optional<uint32_t> overlay;
    bool pin;
    bool app_window;
};

TEST(Labels, Rules) {
    const LabelCase cases[] = {
        {"overlay-0", 0u, false, true},
        {"overlay-12", 12u, false, true},
        {"overlay-+3", 3u, false, true},
        {"overlay-", std::nullopt, false, true},
        {"overlay-x", std::nullopt, false, true},
        {"overlay--1", std::nullopt, false, true},
        {"overlay-1a", std::nullopt, false, true},
        {"overlay-4294967296", std::nullopt, false, true},
        {"pin-7", std::nullopt, true, true},
        {"pin-", std::nullopt, true, true},
        {"main", std::nullopt, false, true},
        {"scroll-ctl", std::nullopt, false, true},
        {"mainx", std::nullopt, false, false},
        {"", std::nullopt, false, false},
        {"Overlay-1", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(overlay_index(c.label), c.overlay);
        EXPECT_EQ(is_pin_label(c.label), c.pin);
        EXPECT_EQ(is_app_window_label(c.label), c.app_window);
    }
    EXPECT_EQ(overlay_label(2), "overlay-2");
    EXPECT_EQ(pin_label(0), "pin-0");
}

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
