// The process clock: a manual clock moves wall and monotonic time together, set() moves the
// wall alone, and a scoped installation restores the clock before it.
#include <gtest/gtest.h>

#include "db/clock.h"

TEST(Clock, ManualClockAdvancesWallAndMonotonicTogether) {
    db::ManualClock c(db::DateTime::fromParts(2026, 3, 1, 12, 0, 0));
    const auto m0 = c.monotonic();
    c.advance(std::chrono::milliseconds(90 * 60 * 1000));
    EXPECT_EQ(c.monotonic() - m0, std::chrono::minutes(90));
    EXPECT_NEAR(c.now().days, db::DateTime::fromParts(2026, 3, 1, 13, 30, 0).days, 1e-9);

    c.set(db::DateTime::fromParts(2026, 2, 28, 0, 0, 0));  // wall put back by hand
    EXPECT_EQ(c.monotonic() - m0, std::chrono::minutes(90));
    EXPECT_EQ(c.now(), db::DateTime::fromParts(2026, 2, 28, 0, 0, 0));
}

TEST(Clock, ScopedClocksNestAndRestore) {
    EXPECT_EQ(&db::clock(), &db::systemClock());
    db::ManualClock outer(db::DateTime::fromParts(2020, 1, 1, 0, 0, 0));
    db::ManualClock inner(db::DateTime::fromParts(2030, 1, 1, 0, 0, 0));
    {
        db::ScopedClock a(outer);
        EXPECT_EQ(db::clock().now(), outer.now());
        {
            db::ScopedClock b(inner);
            EXPECT_EQ(db::clock().now(), inner.now());
        }
        EXPECT_EQ(db::clock().now(), outer.now());
    }
    EXPECT_EQ(&db::clock(), &db::systemClock());
}
