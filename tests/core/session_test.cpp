/*
 * Checks that an exception thrown while one of the session's locks is held makes that lock
 * unusable but not the others.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/session.h"

namespace veltrox {
namespace {

TEST(Session, LocksAreIndependent) {
    Session session;
    EXPECT_THROW((void)session.pins.with([](auto&) { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_FALSE(session.pins.lock());
    EXPECT_TRUE(session.thumbnails.lock());
    EXPECT_TRUE(session.scroll.lock());
}

}  // namespace
}  // namespace veltrox
