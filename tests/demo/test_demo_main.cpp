// DemoMain from the log lines to its return, under SDL's dummy drivers with a
// scripted music status that already stands at the end of every part.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/demo_main.h"
#include "framework/config_window.h"
#include "framework/display_setup.h"
#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/globals.h"
#include "framework/seams.h"
#include "framework/shared_state.h"
#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/sound.h"
#include "platform/windowing.h"

namespace {

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < platform::ListCount(LogList); ++i) {
        char text[256] = {};
        platform::ListText(LogList, i, text, sizeof text);
        lines.emplace_back(text);
    }
    return lines;
}

TEST(DemoMain, LogsItsPhasesAndRunsEveryPartToTheEnd) {
    BuildTrigTables();
    Settings.frameFormat = 0;
    FrameWidth = 320;
    FrameHeight = 200;
    FrameBits = 16;
    platform::sound::Startup();
    CreateDisplayDriverObject();
    OpenConfigWindow();
    Settings.displayMode = 2; // 320x200x16: the surface shows the frame as it is
    Library = nullptr;        // every picture black

    platform::clock::UseVirtualClock({5'000'000, 10, 0});
    int reads = 0;
    platform::sound::SetScriptedStatus([&reads] {
        ++reads;
        return platform::sound::PlayStatus{22, 0, 32, 0, 0};
    });
    int presented = 0;
    platform::SetFrameHook([&presented](const platform::FrameView& view) {
        EXPECT_EQ(view.width, 320);
        EXPECT_EQ(view.height, 200);
        ++presented;
    });

    DemoMain();

    // One pass each for parts one, two, three and five; part four's phases 1
    // and 3 always make 64 passes, and phases 2 and 4 none at position 22.
    // OpenDisplay's set-up lock unlocks the surface once before them.
    EXPECT_EQ(presented, 1 + (1 + 1 + 1 + 64 + 64 + 1));
    EXPECT_EQ(reads, 1 + 1 + 1 + (64 + 1 + 64) + 1);
    EXPECT_EQ(FrameInterval, 30u);
    EXPECT_DOUBLE_EQ(MsPerTick, 1000.0 / platform::clock::VirtualFrequency);
    EXPECT_NE(FrameMemory, nullptr);

    const std::vector<std::string> lines = LogLines();
    const std::vector<std::string> expected = {"Calculating tables... ", "ok",
                                               "Loading graphics... ", "ok"};
    auto start = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
    EXPECT_NE(start, lines.end()) << "the four lines of the table and loading phases, in order";

    ResetSeams();
    RestoreDisplay();
}

} // namespace
