/*
 * Checks the timer against a hand-driven clock, where steps such as 0.25 are exact in binary, and
 * then briefly against the real one.
 */
#include "clock/Timer.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

class ManualTimer : public testing::Test
{
  protected:
    double now = 100.0;
    void SetUp() override
    {
        // The source reads the member at each query, so a test advances time by adding to now.
        SetTimerSource([this] { return now; });
    }
    // The source points into this fixture and must be removed before the fixture is destroyed.
    void TearDown() override { SetTimerSource({}); }
};

TEST_F(ManualTimer, ElapsedCountsFromThePreviousQueryStartOrReset)
{
    QueryTimer(TimerCommand::Start);
    now += 0.25;
    EXPECT_FLOAT_EQ(QueryTimer(TimerCommand::ElapsedTime), 0.25f);
    now += 0.5;
    EXPECT_FLOAT_EQ(QueryTimer(TimerCommand::ElapsedTime), 0.5f);
    now += 3.0;
    QueryTimer(TimerCommand::Reset);
    // The 3.0 seconds before the reset are dropped; only these 0.125 count.
    now += 0.125;
    EXPECT_FLOAT_EQ(QueryTimer(TimerCommand::ElapsedTime), 0.125f);
}

TEST_F(ManualTimer, AbsoluteTimeIsTheSourceAndLeavesElapsedAlone)
{
    QueryTimer(TimerCommand::Reset);
    now += 2.0;
    EXPECT_FLOAT_EQ(QueryTimer(TimerCommand::AbsoluteTime), 102.0f);
    EXPECT_FLOAT_EQ(QueryTimer(TimerCommand::ElapsedTime), 2.0f);
}

TEST_F(ManualTimer, PeekingShowsTheNextElapsedTimeAndLeavesItAlone)
{
    QueryTimer(TimerCommand::Reset);
    now += 0.25;
    EXPECT_FLOAT_EQ(PeekElapsedTime(), 0.25f);
    now += 0.5;
    EXPECT_FLOAT_EQ(PeekElapsedTime(), 0.75f);
    EXPECT_FLOAT_EQ(QueryTimer(TimerCommand::ElapsedTime), 0.75f);
    EXPECT_FLOAT_EQ(PeekElapsedTime(), 0.0f);
}

TEST(RealTimer, IsMonotonicAndProcessRelative)
{
    float a = QueryTimer(TimerCommand::AbsoluteTime);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    float b = QueryTimer(TimerCommand::AbsoluteTime);
    // Allows one millisecond less than the sleep, for float rounding.
    EXPECT_GE(b, a + 0.004f);
    // Process-relative: a float of seconds since boot would have lost the milliseconds.
    EXPECT_LT(a, 3600.0f);
}

} // namespace
