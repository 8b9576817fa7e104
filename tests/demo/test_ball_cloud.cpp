// Part four's ball cloud: pairings, morph, rotation, depth sort, ball sizes
// and the clipped drawing of a ball.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "demo/ball_cloud.h"
#include "framework/shared_state.h"
#include "toolkit/pixel.h"

namespace {

// Frame with guard pixels on both sides, so stray writes show.
struct GuardedFrame {
    // The guards catch overruns of up to 64 pixels. A write to row 200 is seen for columns 0 to
    // 63, and one to row -1 for columns 256 to 319; anything further away falls outside the
    // vector.
    static constexpr int Guard = 64;
    // The balls painted by these tests use values from 0x0100 to 0x07FF, so none of their pixels
    // can be mistaken for an untouched guard.
    static constexpr uint16_t GuardValue = 0xBEEF;
    std::vector<uint16_t> memory = std::vector<uint16_t>(FramePixelCount + 2 * Guard, GuardValue);
    // Only the frame is cleared; the guards keep the value the vector was filled with.
    GuardedFrame() { std::fill(frame(), frame() + FramePixelCount, uint16_t{0}); }
    uint16_t* frame() { return memory.data() + Guard; }
    uint16_t at(int x, int y) { return frame()[y * FrameRowPixels + x]; }
    bool guardsIntact() const {
        return std::all_of(memory.begin(), memory.begin() + Guard,
                           [](uint16_t p) { return p == GuardValue; }) &&
               std::all_of(memory.end() - Guard, memory.end(),
                           [](uint16_t p) { return p == GuardValue; });
    }
};

// A ball whose every pixel tells its column and row; never the key colour.
uint16_t BallPixel(int x, int y) {
    // The values run from 0x0400 at (0, 0) to 0x0400 + 31 * 32 + 31 = 0x07FF at (31, 31), and no
    // two positions share one. A wrong offset in a copy therefore shows up as a wrong value.
    return static_cast<uint16_t>(0x0400 + y * 32 + x);
}

// Slot 0 gets the full 32x32 ball and ReduceBallSprites makes the smaller ones from it, so the
// reduction has to come last. The key colour put everywhere first keeps sprites of an earlier test
// from showing through.
void FillBall() {
    std::fill(&BallSprites[0][0], &BallSprites[0][0] + BallSlots * BallSlotPixels, KeyColour16);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            BallSprites[0][y * 32 + x] = BallPixel(x, y);
        }
    }
    ReduceBallSprites();
}

// Sorts a copy and leaves the table alone. Sorted values equal to 0, 1, 2 and so on mean that
// every index occurs exactly once; a repeated one would push another out.
bool IsPermutation(const uint8_t* table) {
    std::array<uint8_t, DotCount> sorted;
    std::copy(table, table + DotCount, sorted.begin());
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < DotCount; ++i) {
        if (sorted[i] != i) {
            return false;
        }
    }
    return true;
}

// The trigonometry tables are built once for all the tests. The dot shapes are built again before
// each, because tests redirect CurrentMatch and write to the shared dot arrays.
class BallCloud : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildTrigTables(); }
    void SetUp() override { BuildDotShapes(); }
};

TEST_F(BallCloud, MatchesAreIdentityThenPermutations) {
    for (int i = 0; i < DotCount; ++i) {
        ASSERT_EQ(DotMatches[0][i], i);
    }
    for (int n = 1; n < DotShapeCount; ++n) {
        EXPECT_TRUE(IsPermutation(DotMatches[n])) << "table " << n;
    }
    EXPECT_EQ(CurrentMatch, DotMatches[0]);
}

TEST_F(BallCloud, MatchShapesIsGreedyAndFirstCandidateWinsTies) {
    Point first[DotCount];
    Point reversed[DotCount];
    Point same[DotCount];
    for (int i = 0; i < DotCount; ++i) {
        // Neighbours are at least 10 apart in x, so the only partner at distance 0 is a point's
        // own copy. That copy sits at the mirrored index: point 0 must pair with 59, point 1 with
        // 58.
        first[i] = Point{float(i * 10), float(i % 7), 0};
        reversed[DotCount - 1 - i] = first[i];
        same[i] = Point{5, 5, 5};
    }
    uint8_t out[DotCount];
    MatchShapes(out, first, reversed);
    for (int i = 0; i < DotCount; ++i) {
        ASSERT_EQ(out[i], DotCount - 1 - i);
    }
    MatchShapes(out, first, same); // all at one distance: each takes the first unused
    for (int i = 0; i < DotCount; ++i) {
        ASSERT_EQ(out[i], i);
    }
}

TEST_F(BallCloud, MatchShapesPairsPointsBeyondTheStartingBestToo) {
    // Every distance is above the 65535 that the search starts from, or not a
    // number: each point still gets a partner of its own.
    Point first[DotCount];
    Point far[DotCount];
    // A comparison with a NaN distance is false, so no candidate ever counts as nearer than the
    // starting best.
    Point lost[DotCount];
    for (int i = 0; i < DotCount; ++i) {
        first[i] = Point{float(i), 0, 0};
        far[i] = Point{100000.0f + float(i), 0, 0};
        lost[i] = Point{std::nanf(""), 0, 0};
    }
    for (const Point* second : {far, lost}) {
        uint8_t out[DotCount];
        // 0xFF is no valid index, so an entry that MatchShapes left unwritten fails the check.
        std::fill(std::begin(out), std::end(out), uint8_t{0xFF});
        MatchShapes(out, first, second);
        for (int i = 0; i < DotCount; ++i) {
            ASSERT_EQ(out[i], i) << "the first unused point goes to point " << i;
        }
    }
}

TEST_F(BallCloud, SetDotTargetSelectsShapeAndTable) {
    for (uint32_t position = 10; position <= 13; ++position) {
        SetDotTarget(position);
        const uint32_t shape = position - 9;
        // The pairing table and the target points must change together: table n pairs points with
        // those of shape n, and used with another shape it would send them to the wrong places.
        EXPECT_EQ(CurrentMatch, DotMatches[shape]);
        EXPECT_EQ(0, std::memcmp(DotTargets, DotShapes[shape], sizeof DotTargets));
    }
    // Positions outside 10 to 13 change nothing, so the table chosen for 13 in the loop above
    // stays. This part depends on that loop having ended there.
    for (uint32_t position : {9u, 14u, 15u}) {
        SetDotTarget(position);
        EXPECT_EQ(CurrentMatch, DotMatches[4]) << "position " << position;
    }
}

TEST_F(BallCloud, MorphStepsTowardThePairedTargetAndStandsStillThere) {
    uint8_t reversed[DotCount];
    for (int i = 0; i < DotCount; ++i) {
        // With the pairing reversed, a morph that ignored CurrentMatch would aim point 0 at target
        // 0, whose x is 0, and the point would not move in x.
        reversed[i] = static_cast<uint8_t>(DotCount - 1 - i);
        DotPositions[i] = Point{0, 0, 0};
        DotTargets[i] = Point{float(i), -0.5f, 0.25f};
    }
    CurrentMatch = reversed;
    MorphDots();
    // Point 0 aims at target 59: x moves two units; y and z, less than a unit
    // away, swing across and back.
    EXPECT_EQ(DotPositions[0].x, 2.0f);
    // One call takes two steps of one unit. Toward -0.5, y goes from 0 to -1 and back to 0; toward
    // 0.25, z goes to 1 and back.
    EXPECT_EQ(DotPositions[0].y, 0.0f);
    EXPECT_EQ(DotPositions[0].z, 0.0f);
    EXPECT_EQ(DotPositions[59].x, 0.0f); // its target x is 0
    EXPECT_EQ(DotPositions[58].x, 1.0f); // target x 1: one step there, then it stays
    // CurrentMatch points at a local array, so it must be turned back to a lasting table before
    // the test returns.
    CurrentMatch = DotMatches[0];
}

TEST_F(BallCloud, RotateDotsTurnsAboutEachAxis) {
    for (Point& p : DotPositions) {
        // Three different magnitudes make a swapped axis or a wrong sign visible. All dots are the
        // same point, so looking at one of them is enough.
        p = Point{1, 2, 3};
    }
    struct Case {
        uint8_t a, b, c;
        Point expected;
    };
    // An angle of 64 is a quarter turn, so 256 make a full circle. About y, for example, (1, 2, 3)
    // becomes (-3, 2, 1).
    const Case cases[] = {
        {0, 0, 0, {1, 2, 3}},
        {0, 64, 0, {-3, 2, 1}}, // about y
        {64, 0, 0, {1, -3, 2}}, // about x
        {0, 0, 64, {-2, 1, 3}}, // about z
    };
    for (const Case& c : cases) {
        RotateDots(c.a, c.b, c.c);
        EXPECT_NEAR(RotatedDots[7].x, c.expected.x, 1e-5) << int{c.a} << int{c.b} << int{c.c};
        EXPECT_NEAR(RotatedDots[7].y, c.expected.y, 1e-5) << int{c.a} << int{c.b} << int{c.c};
        EXPECT_NEAR(RotatedDots[7].z, c.expected.z, 1e-5) << int{c.a} << int{c.b} << int{c.c};
    }
}

TEST_F(BallCloud, SortPutsFarPointsFirst) {
    for (int i = 0; i < DotCount; ++i) {
        // x serves as a label for the record while z takes only 23 different values for all the
        // dots, so equal depths are certain. Their order among themselves is not checked.
        RotatedDots[i] = Point{float(i), 0, float((i * 37) % 23)}; // with repeats
    }
    SortDots();
    for (int i = 1; i < DotCount; ++i) {
        ASSERT_GE(RotatedDots[i - 1].z, RotatedDots[i].z) << "at " << i;
    }
    std::vector<float> xs;
    for (const Point& p : RotatedDots) {
        xs.push_back(p.x);
    }
    std::sort(xs.begin(), xs.end());
    for (int i = 0; i < DotCount; ++i) {
        ASSERT_EQ(xs[i], float(i)) << "a record was lost or doubled";
    }
}

TEST_F(BallCloud, BallSizeFollowsDepth) {
    struct Case {
        float depth;
        int slot, size;
    };
    // The rows fit a slot for every 32 units of depth, and the size is always 32 - slot: depth 512
    // gives slot 15 and size 17. Depths beyond either end are held at slot 31 or 0, and NaN gets
    // the smallest ball.
    const Case cases[] = {
        {1024, 31, 1}, {2000, 31, 1}, {1023, 31, 1}, {992, 30, 2},           {512, 15, 17},
        {32, 0, 32},   {1, 0, 32},    {-50, 0, 32},  {std::nanf(""), 31, 1},
    };
    for (const Case& c : cases) {
        const BallPick pick = PickBall(c.depth);
        EXPECT_EQ(pick.slot, c.slot) << "depth " << c.depth;
        EXPECT_EQ(pick.size, c.size) << "depth " << c.depth;
    }
}

TEST_F(BallCloud, SlotsHoldReducedBalls) {
    FillBall();
    const uint16_t* slot16 = BallSprites[16];
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Slot 16 holds a ball of 32 - 16 = 16 pixels a side, so it takes every second column
            // and row of the full one. The rest of the slot must be the key colour, or drawing
            // would show it.
            const uint16_t expected = (x < 16 && y < 16) ? BallPixel(2 * x, 2 * y) : KeyColour16;
            ASSERT_EQ(slot16[y * 32 + x], expected) << "slot 16 at (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(BallSprites[31][0], BallPixel(0, 0));
    EXPECT_EQ(BallSprites[31][1], KeyColour16);
    EXPECT_EQ(BallSprites[31][32], KeyColour16);
    EXPECT_EQ(BallSprites[1][30 * 32 + 30], BallPixel(30, 30)); // 30 * 32/31 = 30.97
    EXPECT_EQ(BallSprites[1][31 * 32 + 0], KeyColour16);
}

// Puts point 0 where a full ball's top-left corner lands on (sx, sy) with
// spin 0 and depth 32; every other point far off to the right.
void PlaceOneBall(float sx, float sy) {
    // Depth 32 picks slot 0, the unreduced ball, and makes the projection factor 256 / 32 = 8. The
    // other points land at x = 1000 * 8 + 160 = 8160, beyond the right edge.
    DotDistance = 32;
    for (Point& p : RotatedDots) {
        p = Point{1000, 0, 0};
    }
    // sx = x * 256 / 32 + 160; sy = y * 256 / 32 + 100 + 40 (the sway at spin 0).
    RotatedDots[0] = Point{(sx - 160) / 8, (sy - 140) / 8, 0};
}

TEST_F(BallCloud, DrawDotsClipsAtTheLeftEdge) {
    FillBall();
    {
        GuardedFrame f;
        PlaceOneBall(-20, 10);
        DrawDots(f.frame(), 0);
        // With its corner at x = -20 the ball has lost columns 0 to 19, and columns 20 to 31
        // appear at screen x 0 to 11. Column 12 and the rows 9 and 42 just outside must stay
        // black.
        for (int y = 10; y < 42; ++y) {
            for (int x = 0; x < 12; ++x) {
                ASSERT_EQ(f.at(x, y), BallPixel(x + 20, y - 10)) << "(" << x << ", " << y << ")";
            }
            ASSERT_EQ(f.at(12, y), 0) << "row " << y;
        }
        EXPECT_EQ(f.at(0, 9), 0);
        EXPECT_EQ(f.at(0, 42), 0);
        EXPECT_TRUE(f.guardsIntact());
    }
    {
        GuardedFrame f;
        PlaceOneBall(-31, 10);
        DrawDots(f.frame(), 0);
        // At -31 one column is left, the ball's last. At -32, in the next block, nothing may be
        // drawn at all.
        EXPECT_EQ(f.at(0, 10), BallPixel(31, 0));
    }
    {
        GuardedFrame f;
        PlaceOneBall(-32, 10);
        DrawDots(f.frame(), 0);
        EXPECT_TRUE(std::all_of(f.frame(), f.frame() + 64000, [](uint16_t p) { return p == 0; }));
    }
}

TEST_F(BallCloud, DrawDotsClipsAtTheBottomRightAndSkipsTheKey) {
    FillBall();
    GuardedFrame f;
    PlaceOneBall(300, 190);
    // Changed after FillBall, so only the full-size slot has this hole; it is the slot drawn here.
    BallSprites[0][0] = KeyColour16;
    f.frame()[190 * 320 + 300] = 0x1234;
    DrawDots(f.frame(), 0);
    EXPECT_EQ(f.at(300, 190), 0x1234); // key pixel left the frame alone
    EXPECT_EQ(f.at(319, 199), BallPixel(19, 9));
    // Only 20 columns and 10 rows fit. Without clipping on the right, row 199 would run on into
    // index 64000, the first pixel of the rear guard.
    EXPECT_TRUE(f.guardsIntact());
}

TEST_F(BallCloud, NearBallsAreDrawnOverFarOnes) {
    FillBall();
    for (int slot = 0; slot < BallSlots; ++slot) {
        // One flat colour per slot lets a single pixel tell which ball was drawn last.
        std::fill(BallSprites[slot], BallSprites[slot] + BallSlotPixels, uint16_t(0x0100 + slot));
    }
    GuardedFrame f;
    DotDistance = 400;
    for (Point& p : RotatedDots) {
        p = Point{1000, 0, 0};
    }
    // The near ball comes first in the array and SortDots is not called here. If DrawDots kept the
    // array order, the one-pixel far ball would overwrite the corner checked below.
    RotatedDots[0] = Point{0, 0, -368}; // depth 32: slot 0
    RotatedDots[1] = Point{0, 0, 600};  // depth 1000: slot 31, drawn first
    DrawDots(f.frame(), 0);
    // Both land with their corners near the centre; the near ball covers the far one.
    EXPECT_EQ(f.at(160, 140), 0x0100);
}

} // namespace
