// OpenDisplay, RestoreDisplay and the demo window's procedure under SDL's dummy
// video driver: the success path, failures A and B, and the keys and closing.
#include <gtest/gtest.h>

#include "framework/config_window.h"
#include "framework/display_setup.h"
#include "framework/display_state.h"
#include "framework/globals.h"
#include "platform/display_driver.h"
#include "platform/windowing.h"

namespace {

// Each failure ends its process; run them in a fresh one, not a fork of a
// process that already holds SDL.
class OpenDisplayDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void OpenInMode(int mode) {
    Settings.frameFormat = 0;
    Settings.displayMode = static_cast<uint8_t>(mode);
    FrameWidth = 320;
    FrameHeight = 200;
    FrameBits = 16;
    DirectDrawObject = platform::CreateDisplayDriver();
    OpenDisplay();
}

TEST(OpenDisplay, OpensTheChosenModeAndRestoreReleasesEverything) {
    OpenInMode(5);
    ASSERT_NE(DemoWindow, nullptr);
    ASSERT_NE(PrimarySurface, nullptr);
    ASSERT_NE(SurfaceAddress, nullptr);
    EXPECT_EQ(DisplayWidth, 320);
    EXPECT_EQ(DisplayHeight, 240);
    EXPECT_EQ(DisplayBits, 16);
    EXPECT_GE(Pitch, 640);
    EXPECT_EQ(SurfaceDesc.pitch, Pitch);
    EXPECT_EQ(CopyKind, 1u);
    EXPECT_EQ(TopOffset, 20 * Pitch);
    EXPECT_NE(FrameMemory, nullptr);

    // The set-up lock was undone: a frame can lock again.
    platform::SurfaceDescription description{};
    EXPECT_EQ(platform::LockSurface(PrimarySurface, &description), SurfaceAddress);
    platform::UnlockSurface(PrimarySurface);

    RestoreDisplay();
    EXPECT_EQ(PrimarySurface, nullptr);
    EXPECT_EQ(DirectDrawObject, nullptr);
}

TEST(DemoWindowProc, EscapeSetsTheFlagAndEveryKeyIsSwallowed) {
    EscapePressed = 0;
    EXPECT_EQ(DemoWindowProc(nullptr, platform::MessageId::KeyDown, platform::KeySpace, 0), 0);
    EXPECT_EQ(DemoWindowProc(nullptr, platform::MessageId::KeyDown, 'Q', 0), 0);
    EXPECT_EQ(EscapePressed, 0);
    EXPECT_EQ(DemoWindowProc(nullptr, platform::MessageId::KeyDown, platform::KeyEscape, 0), 0);
    EXPECT_EQ(EscapePressed, 1);
    EscapePressed = 0;
}

TEST_F(OpenDisplayDeathTest, ClosingTheDemoWindowEndsTheProcessWithZero) {
    EXPECT_EXIT(DemoWindowProc(nullptr, platform::MessageId::Close, 0, 0),
                testing::ExitedWithCode(0), "");
}

TEST_F(OpenDisplayDeathTest, AModeOutsideTheTableIsUnsupported) {
    EXPECT_EXIT(OpenInMode(17), testing::ExitedWithCode(1), "Mode unsupported!");
}

TEST_F(OpenDisplayDeathTest, ARefusedSurfaceIsADirectDrawError) {
    EXPECT_EXIT(
        {
            platform::SetSurfaceOptions({16, false}); // a pitch below one row
            OpenInMode(5);
        },
        testing::ExitedWithCode(1), "DirectDraw Error!");
}

} // namespace
