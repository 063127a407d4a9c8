/*
 * Pins down when a lock becomes unusable: an exception that leaves while the lock is held damages
 * it, and one thrown after release does not.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "core/poison_lock.h"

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
    // Tries twice, because reporting the damage must not clear it. The thread below shows that it
    // is not tied to the caller either.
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
    // The inner braces end the guard before the throw. The first star unwraps the lock's result
    // and the second reaches the int.
    try {
        { auto guard = lock.lock(); ASSERT_TRUE(guard); **guard = 4; }
        throw std::runtime_error("after the section");
    } catch (const std::runtime_error&) {}
    auto value = lock.with([](int& v) { return v; });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 4);
}

}  // namespace
}  // namespace veltrox
