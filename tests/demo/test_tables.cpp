// The precomputed maps and shades of parts one, three, four and five, checked
// at pixels whose values were worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "demo/part1.h"
#include "demo/part3.h"
#include "demo/part4.h"
#include "demo/part5.h"

namespace {

// Builds the tables once for the whole suite, after which each test only reads the shared global
// arrays. A map entry packs two bytes as u + 256 * v, so a single comparison checks both
// coordinates. The polar-style tests go through At and ExpectMap with centred coordinates, while
// the bulge and shade tests index by column and row directly.
class ShowTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PartOneTables();
        PartThreeTables();
        PartFourTables();
        PartFiveTables();
    }
};

struct MapCase {
    int x, y; // centred: column - 160, row - 100
    uint32_t u, v;
};

uint32_t At(const uint32_t* map, int x, int y) {
    return map[(y + 100) * 320 + (x + 160)];
}

void ExpectMap(const uint32_t* map, const MapCase& c) {
    EXPECT_EQ(At(map, c.x, c.y), c.u + 256 * c.v) << "at centred (" << c.x << ", " << c.y << ")";
}

TEST_F(ShowTables, PartOneMapQuadrantsAndWarp) {
    const MapCase cases[] = {
        {0, 0, 0, 0},           {1, 0, 1, 0},        // right: a quarter turn, folded to 0
        {0, 1, 1, 0},                                // straight below
        {-160, 0, 160, 0},      {0, -100, 100, 128}, // straight above: -128 wraps to 128
        {10, 10, 14, 234},                           // 45 degrees: 32 * cos(135 degrees) = -22.6
        {-10, 10, 14, 22},      {10, -10, 14, 67},   // 96 * cos(405 degrees) = 67.9
        {-10, -10, 14, 189},                         // -67 wraps
        {-160, -100, 188, 170},
    };
    for (const MapCase& c : cases) {
        ExpectMap(PartOneMap, c);
    }
    // The hand-worked points cover few pixels, so the limits are checked on the whole map. The
    // farthest corner lies sqrt(160² + 100²) = 188.7 from the centre, which truncates to 188.
    for (uint32_t entry : PartOneMap) {
        ASSERT_LT(entry, 65536u);
        ASSERT_LE(entry & 255, 188u);
    }
}

TEST_F(ShowTables, TunnelMapExamples) {
    // The expected u fits 4000 divided by the distance, kept to one byte: (3, 4) is 5 away, and
    // 800 - 3 * 256 = 32.
    const MapCase cases[] = {
        {0, 0, 0, 0}, {1, 0, 160, 64}, {0, -100, 40, 128}, {-160, -100, 21, 170}, {3, 4, 32, 26},
    };
    for (const MapCase& c : cases) {
        ExpectMap(TunnelMap, c);
    }
}

TEST_F(ShowTables, PolarMapExamples) {
    // Here u fits twice the distance, again kept to one byte: the corner gives 377 - 256 = 121.
    const MapCase cases[] = {
        {0, 0, 0, 0}, {1, 0, 2, 64}, {0, -100, 200, 128}, {-160, -100, 121, 170}, {3, 4, 10, 26},
    };
    for (const MapCase& c : cases) {
        ExpectMap(PolarMap, c);
    }
}

TEST_F(ShowTables, BulgeMapExamples) {
    struct Case {
        int column, row;
        uint32_t u, v;
    };
    const Case cases[] = {
        {160, 100, 160, 100},
        {0, 0, 48, 48},
        {319, 100, 15, 106},
        {0, 100, 32, 107},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BulgeMap[c.row * 320 + c.column], c.u + 256 * c.v)
            << "at (" << c.column << ", " << c.row << ")";
    }
}

TEST_F(ShowTables, ShadesAreTheSpotAndItsReverse) {
    struct Case {
        int column, row;
        uint8_t spot;
    };
    const Case cases[] = {
        {160, 100, 31}, {160, 0, 13}, {0, 100, 3},   {0, 0, 0},
        {319, 0, 0},    {0, 199, 0},  {319, 199, 0},
    };
    for (const Case& c : cases) {
        const int i = c.row * 320 + c.column;
        EXPECT_EQ(SpotShade[i], c.spot) << "at (" << c.column << ", " << c.row << ")";
        EXPECT_EQ(TunnelShade[i], 31 - c.spot) << "at (" << c.column << ", " << c.row << ")";
    }
    // Both shades must mirror each other at all 320 x 200 pixels, not just at the sampled ones.
    for (int i = 0; i < 64000; ++i) {
        ASSERT_EQ(SpotShade[i] + TunnelShade[i], 31) << "at " << i;
    }
}

} // namespace
