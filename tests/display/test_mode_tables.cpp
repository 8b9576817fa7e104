// The DisplayMode and FrameFormat tables and the bytes-per-pixel rule.
#include <gtest/gtest.h>

#include <string>

#include "framework/mode_tables.h"

namespace {

// Checks the mode table against itself by rebuilding each row's text from its width, height and
// bits, then checks the lookup functions against literal rows and out-of-range indices. The
// lookups report through output pointers alone, so the tests preload the outputs with values that
// reveal whether they were written.
TEST(ModeTables, EveryModeTextIsItsGeometry) {
    for (int i = FirstDisplayMode; i <= LastDisplayMode; ++i) {
        const DisplayModeRow* row = DisplayModeAt(i);
        ASSERT_NE(row, nullptr) << i;
        const std::string text = std::to_string(row->width) + "x" + std::to_string(row->height) +
                                 "x" + std::to_string(row->bits);
        EXPECT_EQ(row->text, text) << i;
        // Rows from FirstInterlacedMode on must carry a second text; earlier rows must hold null
        // there, so code reading it has to check the index or the pointer.
        if (i >= FirstInterlacedMode) {
            ASSERT_NE(row->interlacedText, nullptr) << i;
            EXPECT_EQ(row->interlacedText, text + " interlaced");
        } else {
            EXPECT_EQ(row->interlacedText, nullptr) << i;
        }
    }
}

TEST(ModeTables, LookupDisplayModeFillsKnownRows) {
    struct Row {
        int index, w, h, b;
    };
    // Includes 2 and 16, the lowest and highest indices that fill the outputs.
    for (Row r : {Row{2, 320, 200, 16}, Row{5, 320, 240, 16}, Row{9, 512, 384, 24},
                  Row{14, 640, 480, 16}, Row{16, 640, 480, 32}}) {
        int32_t w = 0, h = 0, b = 0;
        LookupDisplayMode(r.index, &w, &h, &b);
        EXPECT_EQ(w, r.w) << r.index;
        EXPECT_EQ(h, r.h) << r.index;
        EXPECT_EQ(b, r.b) << r.index;
    }
}

TEST(ModeTables, LookupsOutsideTheirRangeLeaveOutputsAlone) {
    // 1 and 17 sit just outside the valid modes. The distinct starting values 7, 8 and 9 would
    // expose a cleared or swapped output.
    for (int index : {-1, 0, 1, 17, 255}) {
        int32_t w = 7, h = 8, b = 9;
        LookupDisplayMode(index, &w, &h, &b);
        EXPECT_EQ(w, 7) << index;
        EXPECT_EQ(h, 8) << index;
        EXPECT_EQ(b, 9) << index;
    }
    for (int format : {4, 5, 255}) {
        int32_t w = 7, h = 8, b = 9;
        LookupFrameFormat(format, &w, &h, &b);
        EXPECT_EQ(w, 7) << format;
        EXPECT_EQ(h, 8) << format;
        EXPECT_EQ(b, 9) << format;
    }
}

TEST(ModeTables, LookupFrameFormatFillsAllFour) {
    struct Row {
        int format, w, h, b;
    };
    for (Row r :
         {Row{0, 320, 200, 16}, Row{1, 320, 200, 32}, Row{2, 512, 384, 16}, Row{3, 512, 384, 32}}) {
        int32_t w = 0, h = 0, b = 0;
        LookupFrameFormat(r.format, &w, &h, &b);
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
        EXPECT_EQ(b, r.b);
    }
}

TEST(ModeTables, BytesPerPixel) {
    EXPECT_EQ(BytesPerPixel(16), 2);
    EXPECT_EQ(BytesPerPixel(24), 3);
    // 24-bit pixels are packed into three bytes, not padded to four.
    EXPECT_EQ(BytesPerPixel(32), 4);
    EXPECT_EQ(BytesPerPixel(8), 1);
}

} // namespace
