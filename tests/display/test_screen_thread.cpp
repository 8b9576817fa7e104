// The screen's own presenting thread, in a private X server: with a screen
// that holds every present for a refresh (16.7 ms), the show still draws on
// its 30 ms grid, PresentFrame returns at once, and the frame hook (what the
// capture sees) still gets every picture.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/config_window.h"
#include "framework/display_setup.h"
#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/globals.h"
#include "framework/present.h"
#include "platform/display_driver.h"
#include "tests/program/x11_harness.h"

namespace {

TEST(ScreenThread, ABlockingPresentKeepsTheGridAndPresentFrameReturnsAtOnce) {
    xtest::XServer server(800, 600);
    ASSERT_TRUE(server.Ok());
    setenv("DISPLAY", server.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Settings.frameFormat = 0;
    Settings.displayMode = 5; // 320x240x16
    FrameWidth = 320;
    FrameHeight = 200;
    FrameBits = 16;
    DirectDrawObject = platform::CreateDisplayDriver();
    OpenDisplay();
    int hooked = 0;
    platform::SetFrameHook([&](const platform::FrameView&) { ++hooked; });
    platform::SetPresentDelay(16700);
    const uint64_t presentedBefore = platform::PresentedPictures();

    ASSERT_TRUE(StartTiming(33));
    ASSERT_EQ(FrameInterval, 30u);
    constexpr int Passes = 100;
    std::vector<uint32_t> slots;
    std::vector<double> presentMs;
    auto* frame = reinterpret_cast<uint16_t*>(FrameBuffer);
    for (int pass = 0; pass < Passes; ++pass) {
        ASSERT_EQ(FrameService(), 1) << "pass " << pass << " was late";
        slots.push_back(LastFrameTime);
        std::fill(frame, frame + 320 * 200, uint16_t(pass * 0x0841)); // a new picture each time
        const auto start = std::chrono::steady_clock::now();
        PresentFrame(SurfaceAddress, FrameBuffer);
        presentMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    const uint64_t presented = platform::PresentedPictures() - presentedBefore;
    RestoreDisplay();
    platform::SetPresentDelay(0);
    platform::SetFrameHook({});
    SDL_QuitSubSystem(SDL_INIT_VIDEO); // before the server goes, which would end this process

    // Every pass drew (none was late), on the grid: one interval after the
    // last. A poll may land a millisecond late, and a busy machine holds the
    // show's thread now and then (the screen's thread, woken by a picture,
    // can take the processor from it for the few ms of a software-rendered
    // draw; other programs for longer). A present that the show waited for
    // would lengthen every step by its 16.7 ms and every PresentFrame to as
    // much: the medians tell that apart from the stray stalls of a loaded
    // machine, which the slowest figures, printed, show.
    std::vector<uint32_t> steps;
    for (size_t i = 1; i < slots.size(); ++i) {
        steps.push_back(slots[i] - slots[i - 1]);
    }
    std::sort(steps.begin(), steps.end());
    EXPECT_GE(steps.front(), 30u);
    EXPECT_LE(steps[steps.size() / 2], 31u) << "the median";
    std::vector<double> sorted = presentMs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LT(sorted[sorted.size() / 2], 1.0) << "the median";
    std::printf("PresentFrame: median %.3f ms, 90th %.3f ms, slowest %.3f ms; steps: median %u "
                "ms, slowest %u ms\n",
                sorted[sorted.size() / 2], sorted[sorted.size() * 9 / 10], sorted.back(),
                steps[steps.size() / 2], steps.back());
    EXPECT_EQ(hooked, Passes) << "the frame hook misses pictures";
    EXPECT_GT(presented, uint64_t(Passes / 2)) << "the screen's thread hardly presented";
}

} // namespace
