// The Escape abort: the key message reaches the demo window through the frame
// service's one-message pump, and the service stops the music, restores the
// display and releases everything before its message box, then exits with 0.
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/config_window.h"
#include "framework/display_setup.h"
#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/globals.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/windowing.h"

namespace {

[[noreturn]] void PressEscapeDuringAFrameLoop() {
    Settings.frameFormat = 0;
    Settings.displayMode = 5;
    FrameWidth = 320;
    FrameHeight = 200;
    FrameBits = 16;
    DirectDrawObject = platform::CreateDisplayDriver();
    OpenDisplay();
    platform::clock::UseVirtualClock({0, 10, 0});
    StartTiming(33);
    // What the show still holds when the process ends, after the box.
    platform::SetProcessEndHook([](int) {
        std::fprintf(stderr, "at exit: surface %s, driver %s, frame memory %s\n",
                     PrimarySurface ? "held" : "released", DirectDrawObject ? "held" : "released",
                     FrameMemory ? "held" : "freed");
    });
    // One message per pass: two other keys go first, so Escape acts in the third pass.
    platform::PostWindowMessage(DemoWindow, platform::MessageId::KeyDown, platform::KeySpace, 0);
    platform::PostWindowMessage(DemoWindow, platform::MessageId::KeyDown, 'A', 0);
    platform::PostWindowMessage(DemoWindow, platform::MessageId::KeyDown, platform::KeyEscape, 0);
    for (int pass = 1; pass <= 5; ++pass) {
        std::fprintf(stderr, "pass %d\n", pass);
        FrameService();
    }
    std::fprintf(stderr, "the frame loop went on\n");
    std::exit(3);
}

TEST(EscapeDeathTest, AbortsCleanlyWithTheBoxAndExitCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PressEscapeDuringAFrameLoop(), testing::ExitedWithCode(0),
                "pass 1\npass 2\npass 3\n"
                "User interruption: Demonstration aborted, darn it...\n"
                "at exit: surface released, driver released, frame memory freed\n");
}

} // namespace
