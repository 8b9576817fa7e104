// DemoMain: the show's spine, from the tables to the end of part five.
#include "demo/demo_main.h"

#include "demo/part1.h"
#include "demo/part2.h"
#include "demo/part3.h"
#include "demo/part4.h"
#include "demo/part5.h"
#include "framework/display_setup.h"
#include "framework/frame_service.h"
#include "framework/loading.h"
#include "framework/log.h"
#include "framework/music.h"

namespace {

// The show's frame grid in milliseconds.
constexpr uint32_t ShowFrameInterval = 30;

int PartInProgress = 0;

// The run steps in the show's order, each marked as the part in progress.
void (*const RunSteps[])() = {RunPartOne, RunPartTwo, RunPartThree, RunPartFour, RunPartFive};

} // namespace

void DemoMain() {
    LogLine("Calculating tables... ");
    PartOneTables();
    PartThreeTables();
    PartFourTables();
    PartFiveTables();
    LogLine("ok\n");

    LogLine("Loading graphics... ");
    LoadPartOne();
    LoadPartTwo();
    LoadPartThree();
    LoadPartFour();
    LoadPartFive();
    LogLine("ok\n");

    FinishLoading();
    OpenDisplay();
    PlayMusic();
    // The counter frequency and a fresh measure as StartTiming takes them; the
    // interval is the show's own 30 ms rather than one derived from a rate.
    StartTiming(static_cast<uint8_t>(1000 / ShowFrameInterval));
    FrameInterval = ShowFrameInterval;

    for (void (*run)() : RunSteps) {
        ++PartInProgress;
        run();
    }
}

int ShowPartInProgress() {
    return PartInProgress;
}
