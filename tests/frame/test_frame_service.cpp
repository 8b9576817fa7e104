// Frame pacing on the virtual clock, the clock reading, and the Escape abort.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/globals.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {

namespace clock = platform::clock;

constexpr uint64_t Ms = 1000; // virtual counts per millisecond

class Pacing : public testing::Test {
protected:
    // A virtual clock that starts at `startMs` and moves 10 us per read.
    void Start(uint64_t startMs) {
        clock::UseVirtualClock({startMs * Ms, 10, 0});
        ASSERT_TRUE(StartTiming(33));
        ASSERT_EQ(FrameInterval, 30u);
    }
    void TearDown() override { clock::UseRealClock(); }
};

// Short draws wait for the 30 ms grid, also where the millisecond count wraps:
// there only differences compare right, and only a draw shorter than the
// frames left before the wrap shows a comparison that is not one.
TEST_F(Pacing, ShortDrawsGiveAFrameEveryIntervalAlsoAcrossTheClockWrap) {
    const uint64_t wrap = uint64_t{1} << 32;
    const struct {
        uint64_t startMs, drawMs;
        uint32_t lastAfter40; // start + 40 x 30 ms, modulo 2^32
    } cases[] = {{5000, 10, 6200}, {wrap - 100, 10, 1100}, {wrap - 100, 1, 1100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.startMs << " ms, draw " << c.drawMs);
        Start(c.startMs);
        uint32_t previous = LastFrameTime;
        for (int frame = 0; frame < 40; ++frame) {
            clock::AdvanceVirtual(c.drawMs * Ms);
            ASSERT_EQ(FrameService(), 1) << frame;
            ASSERT_EQ(LastFrameTime - previous, 30u) << frame;
            EXPECT_EQ(LateCalls, 0u);
            previous = LastFrameTime;
        }
        EXPECT_EQ(LastFrameTime, c.lastAfter40);
        // A late frame after the wrap still counts its lateness right.
        clock::AdvanceVirtual(75 * Ms);
        EXPECT_EQ(FrameService(), 0);
        EXPECT_EQ(LateCalls, 1u);
    }
}

// One overrun: the late calls skip until E / k no longer exceeds 30, and that
// call draws on the next multiple of 30 ms; exactly two intervals (60) is not
// "greater", so the second call draws at once.
TEST_F(Pacing, AnOverrunSkipsUntilTheNextMultipleOfTheInterval) {
    const struct {
        uint64_t overrunMs;
        uint32_t skipped, drawnAt;
    } cases[] = {{31, 1, 60}, {60, 1, 60}, {75, 2, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "overrun " << c.overrunMs << " ms");
        Start(7);
        ASSERT_EQ(FrameService(), 1);
        const uint32_t drawn = LastFrameTime;
        clock::AdvanceVirtual(c.overrunMs * Ms);
        for (uint32_t k = 1; k <= c.skipped; ++k) {
            EXPECT_EQ(FrameService(), 0) << "call " << k;
            EXPECT_EQ(LateCalls, k);
        }
        EXPECT_EQ(FrameService(), 1);
        EXPECT_EQ(LastFrameTime - drawn, c.drawnAt);
        EXPECT_EQ(LateCalls, 0u);
        // Back on the grid: the next frame follows 30 ms later.
        EXPECT_EQ(FrameService(), 1);
        EXPECT_EQ(LastFrameTime - drawn, c.drawnAt + 30);
    }
}

TEST_F(Pacing, ElapsedEqualToTheIntervalIsOnTimeAndDoesNotWait) {
    for (uint64_t late : {0, 1}) {
        Start(100);
        const uint64_t lastTicks = uint64_t{LastFrameTime} * Ms;
        clock::AdvanceVirtual(lastTicks + (30 + late) * Ms - clock::VirtualTicks());
        const uint64_t before = clock::VirtualTicks();
        if (late == 0) {
            EXPECT_EQ(FrameService(), 1);
            EXPECT_EQ(clock::VirtualTicks() - before, 2 * 10u) << "two reads, no waiting";
            EXPECT_EQ(LastFrameTime, 130u);
        } else {
            EXPECT_EQ(FrameService(), 0) << "31 ms is late";
            EXPECT_EQ(LateCalls, 1u);
        }
    }
}

TEST(StartTiming, TruncatesTheIntervalAndRefusesZero) {
    clock::UseVirtualClock({});
    for (auto [rate, interval] : {std::pair{33, 30u}, {1, 1000u}, {7, 142u}, {255, 3u}}) {
        ASSERT_TRUE(StartTiming(static_cast<uint8_t>(rate)));
        EXPECT_EQ(FrameInterval, interval) << rate;
    }
    EXPECT_FALSE(StartTiming(0));
    EXPECT_EQ(FrameInterval, 3u);
    EXPECT_DOUBLE_EQ(MsPerTick, 0.001);
    clock::UseRealClock();
}

TEST(ReadClock, TruncatesToWholeMillisecondsModulo2To32) {
    clock::UseVirtualClock({});
    StartTiming(33);
    for (auto [ticks, ms] : {std::pair<uint64_t, uint32_t>{1999, 1},
                             {30'000, 30},
                             {((uint64_t{1} << 32) + 5) * Ms + 999, 5}}) {
        clock::UseVirtualClock({ticks, 0, 0});
        ReadClock();
        EXPECT_EQ(TimeNow, ms) << ticks;
    }
    clock::UseRealClock();
}

TEST(ResetPacing, ForgetsLatenessAndRestartsTheMeasure) {
    clock::UseVirtualClock({0, 10, 0});
    StartTiming(33);
    FrameService();
    clock::AdvanceVirtual(200 * Ms);
    EXPECT_EQ(FrameService(), 0);
    ResetPacing();
    EXPECT_EQ(LateCalls, 0u);
    EXPECT_EQ(LastFrameTime, TimeNow);
    EXPECT_EQ(FrameService(), 1);
    clock::UseRealClock();
}

TEST(RealClock, WaitsAtLeastTheIntervalBetweenFrames) {
    clock::UseRealClock();
    EXPECT_EQ(clock::CounterFrequency(), 1'000'000'000u);
    StartTiming(100);
    ASSERT_EQ(FrameService(), 1);
    const uint64_t first = clock::ReadCounter();
    ASSERT_EQ(FrameService(), 1);
    EXPECT_GE(clock::ReadCounter() - first, 9'000'000u); // 10 ms less one for truncation
}

} // namespace
