// The frame loops on a scripted music status: their end conditions, the
// order of status reads, pass counting, and chosen presented pictures
// checked against expectations computed here channel by channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "demo/part1.h"
#include "demo/part2.h"
#include "demo/part3.h"
#include "demo/part4.h"
#include "demo/part5.h"
#include "framework/globals.h"
#include "framework/shared_state.h"
#include "tests/demo/show_harness.h"

namespace {

// Distinct channels that change along both axes (no pixel is the key colour
// for long stretches, none is black).
uint16_t ScreenPixel(int i, int salt) {
    const int x = i % 320;
    const int y = i / 320;
    const uint32_t r = (x + salt) % 32;
    const uint32_t g = (y * 3 + salt) % 64;
    const uint32_t b = (x + y + 7 * salt) % 32 | 1;
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

// A pixel weighted by w, channel by channel (green keeps five bits).
uint16_t Weighted(uint16_t p, uint32_t w) {
    const uint32_t r = ((p >> 11) * w) >> 5;
    const uint32_t g = ((((p >> 5) & 63) * w) >> 6) << 1;
    const uint32_t b = ((p & 31) * w) >> 5;
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

std::vector<uint16_t> WeightedCopy(const uint16_t* screen, uint32_t w) {
    std::vector<uint16_t> out(64000);
    for (int i = 0; i < 64000; ++i) {
        out[i] = Weighted(screen[i], w);
    }
    return out;
}

bool AllBlack(const std::vector<uint16_t>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](uint16_t p) { return p == 0; });
}

class FrameLoops : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BuildTrigTables();
        PartOneTables();
        PartThreeTables();
        PartFourTables();
        PartFiveTables();
        Library = nullptr; // every picture loads as black
        LoadPartOne();
        LoadPartTwo();
        LoadPartThree();
        LoadPartFour();
        LoadPartFive();
        for (int i = 0; i < 64000; ++i) {
            TitleScreen[i] = ScreenPixel(i, 1);
            WeirdScreen[i] = ScreenPixel(i, 2);
            EndScreen[i] = ScreenPixel(i, 3);
        }
        for (int i = 0; i < 65536; ++i) {
            PartOneTexture[i] = TunnelTexture[i] = BulgeTexture[i] = PolarTexture[i] =
                static_cast<uint16_t>(i * 40503u);
        }
    }
};

TEST_F(FrameLoops, EachLoopRunsOnePassWhenItsEndHasPassed) {
    struct Case {
        void (*run)();
        Cue cue;
    };
    const Case cases[] = {
        {RunPartOne, {5, 32}},  {RunPartOne, {6, 40}},   {RunPartTwo, {7, 0}},
        {RunPartThree, {9, 0}}, {RunPartThree, {12, 5}}, {RunPartFive, {22, 0}},
    };
    for (const Case& c : cases) {
        ShowHarness show({c.cue});
        c.run();
        EXPECT_EQ(show.reads, 1) << "at " << c.cue.position << ", " << c.cue.row;
        EXPECT_EQ(show.presented.size(), 1u) << "at " << c.cue.position << ", " << c.cue.row;
    }
}

TEST_F(FrameLoops, PartOneAfterAJumpFromFourToSixEndsOnlyAtRow32) {
    ShowHarness show(std::vector<Cue>{{4, 63}} + Rows(6, 0, 40));
    RunPartOne();
    EXPECT_EQ(show.reads, 1 + 33); // (4, 63), then rows 0 to 32 of position 6
}

TEST_F(FrameLoops, PartOneAdvancesItsOffsetsBeforeReadingTheStatus) {
    ShowHarness show({{0, 20}, {0, 21}, {5, 32}});
    const uint8_t start = OffsetU;
    std::vector<int> seen;
    show.onRead = [&](int) { seen.push_back(static_cast<uint8_t>(OffsetU - start)); };
    RunPartOne();
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(OffsetV, OffsetU);
}

TEST_F(FrameLoops, PartOneHoldsTheFadedTitleFromRow16To47) {
    ShowHarness show({{0, 15}, {0, 16}, {0, 47}, {0, 48}, {5, 32}});
    RunPartOne();
    ASSERT_EQ(show.presented.size(), 5u);
    EXPECT_EQ(show.presented[0].pixels, WeightedCopy(TitleScreen, 30));
    EXPECT_EQ(show.presented[1].pixels, show.presented[0].pixels);
    EXPECT_EQ(show.presented[2].pixels, show.presented[0].pixels);
    EXPECT_EQ(show.presented[3].pixels, WeightedCopy(TitleScreen, 31));
}

TEST_F(FrameLoops, PartOneFirstRowOfPositionOneIsBlack) {
    ShowHarness show({{1, 0}, {5, 32}});
    RunPartOne();
    ASSERT_EQ(show.presented.size(), 2u);
    EXPECT_TRUE(AllBlack(show.presented[0].pixels));
}

TEST_F(FrameLoops, PartOneEndsOnWeirdScreenEvenPastRow32) {
    for (uint32_t row : {32u, 40u, 63u}) {
        ShowHarness show({{5, row}});
        RunPartOne();
        ASSERT_EQ(show.presented.size(), 1u);
        EXPECT_EQ(show.presented[0].pixels, WeightedCopy(WeirdScreen, 32)) << "row " << row;
    }
}

TEST_F(FrameLoops, PartTwoFromWeirdScreenToBlack) {
    ShowHarness show({{5, 32}, {6, 63}, {6, 80}, {7, 0}});
    RunPartTwo();
    ASSERT_EQ(show.presented.size(), 4u);
    EXPECT_EQ(show.presented[0].pixels, std::vector<uint16_t>(WeirdScreen, WeirdScreen + 64000));
    EXPECT_TRUE(AllBlack(show.presented[1].pixels));
    EXPECT_TRUE(AllBlack(show.presented[2].pixels)); // rows past 63 weigh as row 63
    EXPECT_TRUE(AllBlack(show.presented[3].pixels)); // position 7 shows the last frame again
}

TEST_F(FrameLoops, PartFiveShowsTheEndScreenAlongPositionTwentyOne) {
    // Row 63 of position 20 already gives the end screen its full weight, and
    // rows past 63 weigh as row 63 does.
    ShowHarness show({{20, 63}, {20, 90}, {21, 0}, {21, 63}, {22, 0}});
    RunPartFive();
    ASSERT_EQ(show.presented.size(), 5u);
    const std::vector<uint16_t> end = WeightedCopy(EndScreen, 32);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(show.presented[i].pixels, end)
            << "at " << show.presented[i].cue.position << ", " << show.presented[i].cue.row;
    }
    EXPECT_NE(show.presented[4].pixels, end); // position 22: the background, no cross-fade
}

TEST_F(FrameLoops, PartFourReadsTheStatusOnlyAfterPresenting) {
    // 64 passes at position 9, position 10 for the read that opens phase 2,
    // then 64 passes of phase 3 whose reads say 16, so phase 4 runs none.
    ShowHarness show({std::vector<Cue>(64, {9, 0}) + std::vector<Cue>(1, {10, 0}) +
                      std::vector<Cue>(64, {16, 0})});
    std::vector<size_t> presentsAtRead;
    show.onRead = [&](int) { presentsAtRead.push_back(show.presented.size()); };
    const uint8_t tunnel = TunnelU;
    const uint8_t spin = SpinPhase;
    RunPartFour();
    ASSERT_EQ(show.reads, 129);
    for (size_t k = 0; k < 64; ++k) {
        ASSERT_EQ(presentsAtRead[k], k + 1) << "phase 1 read " << k;
    }
    EXPECT_EQ(presentsAtRead[64], 64u); // phase 2's opening read
    EXPECT_EQ(show.presented.size(), 128u);
    EXPECT_EQ(static_cast<uint8_t>(TunnelU - tunnel), 128);
    EXPECT_EQ(static_cast<uint8_t>(SpinPhase - spin), 64);
}

TEST_F(FrameLoops, PartFourCountsPassesNotFramesInPhasesOneAndThree) {
    const uint8_t wave = WavePhase;
    const uint8_t tunnel = TunnelU;
    const uint8_t spin = SpinPhase;
    // The position follows the passes made, so skipped frames do not shift it.
    ShowHarness show(
        [&](int) {
            const int passes = static_cast<uint8_t>(WavePhase - wave);
            return passes < 64 ? Cue{9, 0} : passes == 64 ? Cue{10, 0} : Cue{16, 0};
        },
        45); // every drawn frame makes the next pass late
    RunPartFour();
    // A 45 ms frame makes the next pass late (45 > 30, skipped) and the one
    // after wait to 60 ms (45 / 2 <= 30, drawn): every second pass draws.
    EXPECT_EQ(show.presented.size(), 64u);                  // of 128 passes
    EXPECT_EQ(static_cast<uint8_t>(TunnelU - tunnel), 128); // phase 1: 64 passes
    EXPECT_EQ(static_cast<uint8_t>(SpinPhase - spin), 64);  // phase 3: 64, phase 4: none
    EXPECT_EQ(static_cast<uint8_t>(WavePhase - wave), 128);
}

TEST_F(FrameLoops, PartFourCrossFadeStartsOnTheTunnelAndEndsAtWeight31) {
    ShowHarness show({std::vector<Cue>(64, {9, 0}) + std::vector<Cue>(1, {16, 0})});
    const uint8_t tunnelU = TunnelU;
    const uint8_t tunnelV = TunnelV;
    TvY = 200;
    // The read after the last cross-fade frame: the lens offsets of that pass
    // and the shaded tunnel it faded from, still in FrameBuffer.
    uint8_t lastU = 0;
    uint8_t lastV = 0;
    std::vector<uint16_t> lastTunnel;
    show.onRead = [&](int reads) {
        if (reads == 63) {
            lastU = BulgeU;
            lastV = BulgeV;
            lastTunnel.assign(show.Frame(), show.Frame() + 64000);
        }
    };
    RunPartFour();
    ASSERT_GE(show.presented.size(), 64u);
    // k = 63: the lens picture with the television at weight 31 over the
    // tunnel at weight 1.
    ASSERT_EQ(lastTunnel.size(), 64000u);
    std::vector<uint16_t> last(64000);
    for (int i = 0; i < 64000; ++i) {
        const int x = i % 320;
        const int y = i / 320;
        const uint32_t entry = BulgeMap[i];
        const uint8_t u = static_cast<uint8_t>((entry & 255) + lastU);
        const uint8_t v = static_cast<uint8_t>(((entry >> 8) & 255) + lastV);
        uint16_t scene = BulgeTexture[v * 256 + u];
        if (x >= TvX - 7 && x < TvX - 7 + 102 && y >= 180) {
            const uint16_t tv = TvPicture.pixels[(y - 180) * 102 + (x - (TvX - 7))];
            scene = tv == KeyColour16 ? scene : tv;
        }
        last[i] = static_cast<uint16_t>(Weighted(scene, 31) + Weighted(lastTunnel[i], 1));
    }
    EXPECT_EQ(show.presented[63].pixels, last);
    // k = 0: the new picture has weight 0, so the first frame is the shaded
    // tunnel at weight 32, with green's lowest bit cleared.
    std::vector<uint16_t> tunnel(64000);
    for (int i = 0; i < 64000; ++i) {
        const uint32_t entry = TunnelMap[i];
        const uint8_t u = static_cast<uint8_t>((entry & 255) + tunnelU + 2);
        const uint8_t v = static_cast<uint8_t>(((entry >> 8) & 255) + tunnelV + 2);
        tunnel[i] = Weighted(Weighted(TunnelTexture[v * 256 + u], TunnelShade[i]), 32);
    }
    EXPECT_EQ(show.presented[0].pixels, tunnel);
}

TEST_F(FrameLoops, PartFourFadesToBlackDuringPositionFifteen) {
    ShowHarness show(
        [](int reads) {
            if (reads < 64) {
                return Cue{9, 0}; // phase 1
            }
            if (reads == 64) {
                return Cue{10, 0}; // phase 2 runs no pass
            }
            if (reads < 129) {
                return Cue{15, 0}; // phase 3, and the first pass of phase 4
            }
            return reads == 129 ? Cue{15, 63} : reads == 130 ? Cue{15, 200} : Cue{16, 0};
        },
        0);
    RunPartFour();
    ASSERT_EQ(show.presented.size(), 64u + 64u + 3u);
    EXPECT_FALSE(AllBlack(show.presented[128].pixels)); // row 0: weight 32
    EXPECT_TRUE(
        AllBlack(show.presented[129].pixels)); // row 63: weight 1 darkens every channel to 0
    EXPECT_TRUE(AllBlack(show.presented[130].pixels)); // past the pattern: weight 0, not a wrap
}

TEST(PartFourLayers, TvInsetIsAQuarterCopyWithABlackBorderClippedAtTheBottom) {
    constexpr int Guard = 320;
    std::vector<uint16_t> memory(64000 + Guard, 0xBEEF);
    uint16_t* frame = memory.data();
    void* const saved = SecondFrameBuffer;
    SecondFrameBuffer = frame;
    auto pattern = [](int x, int y) { return static_cast<uint16_t>(1 + x + 320 * y); };
    auto paint = [&] {
        for (int i = 0; i < 64000; ++i) {
            frame[i] = pattern(i % 320, i / 320);
        }
    };

    paint();
    TvY = 200; // wholly below the frame: nothing is written
    DrawTvInset();
    for (int i = 0; i < 64000; ++i) {
        ASSERT_EQ(frame[i], pattern(i % 320, i / 320)) << "at " << i;
    }

    paint();
    TvY = 145;
    DrawTvInset();
    for (int r = 0; r < 50; ++r) {
        for (int c = 0; c < 80; ++c) {
            const bool border = r == 0 || r == 49 || c == 0 || c == 79;
            const uint16_t expected = border ? 0 : pattern(4 * (c - 1), 4 * (r - 1));
            ASSERT_EQ(frame[(145 + r) * 320 + 220 + c], expected)
                << "inset (" << c << ", " << r << ")";
        }
    }
    EXPECT_EQ(frame[145 * 320 + 219], pattern(219, 145));
    EXPECT_EQ(frame[145 * 320 + 300], pattern(300, 145));
    EXPECT_EQ(frame[195 * 320 + 220], pattern(220, 195));

    paint();
    TvY = 170; // rows 170..199 only
    DrawTvInset();
    EXPECT_EQ(frame[169 * 320 + 230], pattern(230, 169));
    EXPECT_EQ(frame[199 * 320 + 220], 0);
    EXPECT_TRUE(
        std::all_of(memory.begin() + 64000, memory.end(), [](uint16_t p) { return p == 0xBEEF; }));

    SecondFrameBuffer = saved;
    TvY = 200;
}

} // namespace
