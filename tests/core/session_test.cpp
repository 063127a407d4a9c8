#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/session.h"

namespace veltrox {
namespace {

TEST(Session, LocksAreIndependent) {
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

}  // namespace
}  // namespace veltrox
