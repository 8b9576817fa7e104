// SetupConversion: frame memory, the 5-5-5 test, the offsets and the
// selection of the copy routine; and where the driver puts a frame on screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "memory_display.h"
#include "tests/address_sanitizer.h"

namespace {

// Runs SetupConversion through MemoryDisplay, whose constructor stores the format and mode in the
// globals, creates a surface and calls it; the tests then read the globals it filled. The
// destructor frees the frame memory and clears the surface, so each display has to stay in scope
// while its results are checked. The monitor area test needs no display, because it checks plain
// arithmetic on a width and height.
TEST(SetupConversion, FrameMemoryIsFourZeroedPicturesBackToBack) {
    for (int format : {0, 1, 2, 3}) {
        MemoryDisplay display(format, 8, 0, false, 0);
        const size_t picture =
            static_cast<size_t>(FrameWidth) * FrameHeight * BytesPerPixel(FrameBits);
        ASSERT_NE(FrameMemory, nullptr);
        EXPECT_EQ(FrameBuffer, FrameMemory);
        EXPECT_EQ(SecondFrameBuffer, FrameMemory + picture);
        EXPECT_EQ(ThirdFrameBuffer, FrameMemory + 2 * picture);
        EXPECT_EQ(ConversionScratch, FrameMemory + 3 * picture);
        EXPECT_TRUE(std::all_of(FrameMemory, FrameMemory + 4 * picture, [](uint8_t b) {
            return b == 0;
        })) << format;
    }
}

// Format 0 in mode 8 puts 320x200 on 512x384: 92 rows above, and 96 columns of 2 bytes, 192, at
// the left. A surface row is 1024 + 36 = 1060 bytes and a frame row 640, which leaves a skip of
// 420. Doubling would need 400 rows, hence -8 for the doubled top.
TEST(SetupConversion, OffsetsAndKindOfTheCentredAndDoubledPairs) {
    struct Case {
        int format, mode;
        uint32_t kind;
        int32_t topRows, doubledTopRows, leftBytes;
        int32_t rowDwords; // a display row in 32-bit words
        int32_t rowSkip;   // a surface row (36 bytes wider) less a frame row in display bytes
    };
    // Offsets that no selected routine uses may be negative; they are still computed.
    const Case cases[] = {
        {0, 2, 0x1, 0, -100, 0, 160, 36},        {0, 5, 0x1, 20, -80, 0, 160, 36},
        {0, 8, 0x10, 92, -8, 192, 256, 420},     {0, 11, 0x20, 100, 0, 320, 320, 676},
        {0, 14, 0x20, 140, 40, 320, 320, 676},   {2, 11, 0x30, 8, -184, 128, 320, 292},
        {3, 15, 0x400, 48, -144, 192, 480, 420}, {1, 16, 0x2000, 140, 40, 640, 640, 1316},
    };
    for (const Case& c : cases) {
        // The 36 spare bytes make Pitch differ from the visible row, so an offset computed from
        // the display width instead of the pitch would fail below.
        MemoryDisplay display(c.format, c.mode, 0, false, 36);
        SCOPED_TRACE(testing::Message() << "format " << c.format << " mode " << c.mode);
        const int32_t bytes = BytesPerPixel(DisplayBits);
        EXPECT_EQ(Pitch, DisplayWidth * bytes + 36);
        EXPECT_EQ(CopyKind, c.kind);
        EXPECT_EQ(TopOffset, c.topRows * Pitch);
        EXPECT_EQ(DoubledTopOffset, c.doubledTopRows * Pitch);
        EXPECT_EQ(LeftOffset, c.leftBytes);
        EXPECT_EQ(RowDwords, c.rowDwords);
        EXPECT_EQ(RowSkip, c.rowSkip);
    }
}

// Modes 6 and 7 ask for the 5-5-5 layout as well but are not 16-bit, so the request must leave
// both their green mask and the flag unaffected.
TEST(SetupConversion, OnlyA16BitSurfaceWithGreenMask3E0Is555) {
    struct Case {
        int mode;
        bool surface555;
        bool expected;
    };
    for (Case c :
         {Case{5, false, false}, Case{5, true, true}, Case{6, true, false}, Case{7, true, false}}) {
        MemoryDisplay display(1, c.mode, 0, c.surface555, 0);
        // Clearing the description first makes sure that the mask checked next comes from this
        // surface and not from the previous case.
        SurfaceDesc = {};
        platform::DescribeSurface(PrimarySurface, &SurfaceDesc);
        EXPECT_EQ(SurfaceDesc.greenMask, c.mode == 5 ? (c.surface555 ? 0x3E0u : 0x7E0u) : 0xFF00u);
        EXPECT_EQ(Rgb555, c.expected) << c.mode;
    }
}

// Format 0 is tried with every mode from 3 to 16 except 5, 8, 11 and 14. Format 2 is 512 columns
// wide, which already exceeds the 320 of modes 2 and 5.
TEST(SetupConversion, PairsOutsideTheTableSelectNothing) {
    for (int mode : {3, 4, 6, 7, 9, 10, 12, 13, 15, 16}) {
        MemoryDisplay display(0, mode, 0, false, 0);
        EXPECT_EQ(CopyKind, ConversionNone) << mode;
        EXPECT_EQ(PreConvert, ConversionNone) << mode;
    }
    for (int mode : {2, 3, 4, 5, 6, 7}) {
        MemoryDisplay display(2, mode, 0, false, 0);
        EXPECT_EQ(CopyKind, ConversionNone) << mode;
    }
}

TEST(SetupConversion, InterlacedIsCopiedFromSettings) {
    // Going from 1 to 0 shows that a value left by the previous set-up is overwritten.
    for (int interlaced : {1, 0}) {
        MemoryDisplay display(0, 14, interlaced, false, 0);
        EXPECT_EQ(Interlaced, interlaced);
    }
}

TEST(SetupConversionDeathTest, FrameMemoryThatCannotBeAllocatedEndsTheProcessWithOne) {
#if defined(SANDGLASS_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer aborts on an impossible allocation";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The constructor's own set-up succeeds with the normal size. Only the second call sees 2^30 x
    // 2^30 pixels, which at 2 bytes each is 2^61 bytes for one picture. The threadsafe style runs
    // this in a newly started process, so the exit does not end the test run.
    EXPECT_EXIT(
        {
            MemoryDisplay display(0, 5, 0, false, 0);
            FrameWidth = FrameHeight = 1 << 30; // more than any machine has
            SetupConversion();
        },
        testing::ExitedWithCode(1), "Not enough memory for the frame pictures!");
#endif
}

// The limiting side is kept whole and the other follows from it: 1080 rows allow 1440 columns,
// leaving (1920 - 1440) / 2 = 240 at each side, while 1280 columns allow 960 rows, leaving 32
// above and below.
TEST(MonitorArea, IsTheLargestCentred4By3Area) {
    struct Case {
        int w, h;
        platform::ScreenArea area;
    };
    const Case cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}}, // wide: bars left and right
        {1280, 1024, {0, 32, 1280, 960}},   // tall: bars above and below
        {800, 600, {0, 0, 800, 600}},       // exactly 4:3
        {1366, 768, {171, 0, 1024, 768}},   // odd remainder: the extra column right
    };
    for (const Case& c : cases) {
        const platform::ScreenArea area = platform::MonitorArea(c.w, c.h);
        EXPECT_EQ(area.x, c.area.x) << c.w << "x" << c.h;
        EXPECT_EQ(area.y, c.area.y) << c.w << "x" << c.h;
        EXPECT_EQ(area.width, c.area.width) << c.w << "x" << c.h;
        EXPECT_EQ(area.height, c.area.height) << c.w << "x" << c.h;
    }
}

} // namespace
