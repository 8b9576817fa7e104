// When a picture reaches the screen, on the virtual clock: the wait for the
// frame service's next slot as the service decides it, the usual drawing
// time, and the timeline file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/frame_service.h"
#include "framework/music.h"
#include "framework/screen_timing.h"
#include "platform/clock.h"

namespace {

namespace clock = platform::clock;
namespace fs = std::filesystem;

constexpr uint64_t Ms = 1000;          // virtual counts per millisecond
constexpr int64_t NsPerMs = 1'000'000; // nanoseconds per millisecond
constexpr int64_t Step = 10 * 1000;    // the virtual clock's step per read, in ns

class ScreenTiming : public testing::Test {
protected:
    void SetUp() override {
        ResetScreenTiming();
        clock::UseVirtualClock({5000 * Ms, 10, 0});
        ASSERT_TRUE(StartTiming(33));
    }
    void TearDown() override {
        unsetenv("SANDGLASS_TIMELINE");
        ResetScreenTiming();
        clock::UseRealClock();
    }
    // A pass that draws for `drawMs` and hands its picture to the screen.
    void DrawnPass(uint64_t drawMs) {
        ASSERT_EQ(FrameService(), 1);
        clock::AdvanceVirtual(drawMs * Ms);
        NoteFrameShown(true);
    }
};

// The wait for the slot, in the three states the service can be in, plus the
// median of the drawing times so far: a status read now is for the moment
// its picture will be handed to the screen.
TEST_F(ScreenTiming, LeadIsTheWaitForTheSlotAsTheServiceDecidesPlusTheUsualDrawing) {
    // Within a nanosecond or so: the clock's milliseconds are counts times 0.001.
    EXPECT_NEAR(NsUntilShown(), 30 * NsPerMs - Step, 2) << "no drawing measured yet";
    DrawnPass(4);
    DrawnPass(4);
    DrawnPass(40); // one slow picture does not move the median
    // Each drawing counts from the slot's whole millisecond: 2 reads after it.
    const int64_t usual = 4 * NsPerMs + 2 * Step;
    // Late by 40 ms, first call: 40 / 1 > 30, the service would skip.
    EXPECT_NEAR(NsUntilShown(), usual, 2);
    EXPECT_EQ(FrameService(), 0);
    // Second call: 40 / 2 <= 30, it waits until 60 ms after the last slot.
    const int64_t since = 40 * NsPerMs + 3 * Step;
    EXPECT_NEAR(NsUntilShown(), 60 * NsPerMs - since + usual, 2);
    ASSERT_EQ(FrameService(), 1);
    clock::AdvanceVirtual(4 * Ms);
    NoteFrameShown(true);
    // On time, 4 ms and two reads after the slot: the wait and the usual drawing make 30 ms.
    EXPECT_NEAR(NsUntilShown(), 30 * NsPerMs, 2);
}

TEST_F(ScreenTiming, TimelineHasOneLinePerPictureShownWithItsPassAndStatus) {
    const fs::path file = fs::temp_directory_path() / ("timeline-" + std::to_string(getpid()));
    setenv("SANDGLASS_TIMELINE", file.c_str(), 1);
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    MusicStatus = {3, 5, 17, 0, 0};
    DrawnPass(1);
    EXPECT_EQ(FrameService(), 1);
    NoteFrameShown(false); // a dropped picture: no line
    MusicStatus.row = 18;
    clock::AdvanceVirtual(40 * Ms);
    EXPECT_EQ(FrameService(), 0); // a skipped pass counts
    DrawnPass(1);
    std::ifstream in(file);
    std::string header, first, second, more;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_FALSE(std::getline(in, more)) << more;
    EXPECT_EQ(header, "monotonic_ns,pass,position,row");
    long long ns = 0;
    char rest[64] = "";
    ASSERT_EQ(std::sscanf(first.c_str(), "%lld,%63s", &ns, rest), 2) << first;
    EXPECT_STREQ(rest, "0,3,17");
    EXPECT_GE(ns, before.tv_sec * 1000000000LL + before.tv_nsec) << "CLOCK_MONOTONIC";
    ASSERT_EQ(std::sscanf(second.c_str(), "%lld,%63s", &ns, rest), 2) << second;
    EXPECT_STREQ(rest, "3,3,18");
    fs::remove(file);
}

TEST_F(ScreenTiming, TimelineThatCannotBeWrittenIsSaidOnceAndTheShowGoesOn) {
    setenv("SANDGLASS_TIMELINE", "/nonexistent-folder/timeline.csv", 1);
    testing::internal::CaptureStderr();
    DrawnPass(1);
    DrawnPass(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sandglass: SANDGLASS_TIMELINE: cannot write '/nonexistent-folder/timeline.csv': "
              "No such file or directory\n");
}

} // namespace
