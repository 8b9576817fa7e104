// Frame pacing on the virtual clock, the clock reading, and the Escape abort.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "display/display_state.h"
#include "frame/frame_service.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "system/globals.h"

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

TEST_F(Pacing, TenMillisecondsOfDrawingGiveAFrameEveryThirtyMilliseconds) {
    Start(5000);
    uint32_t previous = LastFrameTime;
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_EQ(FrameService(), 1) << frame;
        EXPECT_EQ(LastFrameTime - previous, 30u) << frame;
        EXPECT_EQ(LateCalls, 0u);
        previous = LastFrameTime;
        clock::AdvanceVirtual(10 * Ms);
    }
}

TEST_F(Pacing, ASingle75MsOverrunSkipsTwoPassesAndDrawsAt90) {
    Start(7);
    ASSERT_EQ(FrameService(), 1);
    const uint32_t drawn = LastFrameTime;
    clock::AdvanceVirtual(75 * Ms);
    EXPECT_EQ(FrameService(), 0);
    EXPECT_EQ(LateCalls, 1u);
    EXPECT_EQ(FrameService(), 0);
    EXPECT_EQ(LateCalls, 2u);
    EXPECT_EQ(FrameService(), 1);
    EXPECT_EQ(LastFrameTime - drawn, 90u);
    EXPECT_EQ(LateCalls, 0u);
    // Back on the grid: the next frame follows 30 ms later.
    EXPECT_EQ(FrameService(), 1);
    EXPECT_EQ(LastFrameTime - drawn, 120u);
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

TEST_F(Pacing, FramesStayOnTheGridAcrossTheClockWrap) {
    const uint64_t wrap = uint64_t{1} << 32;
    Start(wrap - 100);
    uint32_t previous = LastFrameTime;
    bool wrapped = false;
    for (int frame = 0; frame < 10; ++frame) {
        clock::AdvanceVirtual(10 * Ms);
        ASSERT_EQ(FrameService(), 1) << frame;
        EXPECT_EQ(LastFrameTime - previous, 30u) << frame;
        wrapped = wrapped || LastFrameTime < previous;
        previous = LastFrameTime;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(LastFrameTime, 200u); // 2^32 - 100 + 300, modulo 2^32
    // A late frame across the wrap still counts its lateness right.
    clock::AdvanceVirtual(75 * Ms);
    EXPECT_EQ(FrameService(), 0);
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
