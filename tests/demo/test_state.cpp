// The parts' animation state, stepped pass by pass as the frame loops step it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "demo/part1.h"
#include "demo/part3.h"
#include "demo/part4.h"
#include "demo/part5.h"
#include "framework/shared_state.h"

namespace {

// Sets the shared globals to a known start, runs a part's step function for one or many passes,
// then compares those globals, or values derived from them, with fixed numbers. The globals
// outlive each test, so every test first puts the ones it depends on in place. For part one this
// helper does that: copying InitialCreditSlots back undoes the phases and positions that earlier
// steps left behind.
void ResetPartOne() {
    PresentsStep = 0;
    PresentsWeight = 31;
    PresentsZoom = 1.0f;
    std::copy(std::begin(InitialCreditSlots), std::end(InitialCreditSlots), CreditSlots);
}

TEST(PartOneState, NameYFollowsNamePhaseAndStopsAt192) {
    ResetPartOne();
    CreditSlot& slot = CreditSlots[0];
    const int32_t expected[] = {270, 200, 129, 100, 129, 199, 270}; // phases 0, 32, ..., 192
    for (int32_t phase = 0; phase <= 192; ++phase) {
        StepPartOne(2); // NameY from the phase before the step
        if (phase % 32 == 0) {
            EXPECT_EQ(slot.NameY, expected[phase / 32]) << "NamePhase " << phase;
        }
    }
    // The loop made 193 steps, yet the phase is 192: the step taken at 192 still computes NameY
    // but no longer advances.
    EXPECT_EQ(slot.NamePhase, 192);
    StepPartOne(2);
    EXPECT_EQ(slot.NamePhase, 192);
    EXPECT_EQ(slot.NameY, 270);
}

TEST(PartOneState, EachCreditSlotStopsAtItsLabelStop) {
    struct Case {
        uint32_t position;
        int passes;
        int32_t labelX, shadowX;
    };
    // Each labelX is its pass count plus 160, as in 386 - 226, which fits one pixel per pass. The
    // 300 passes below outlast the longest run of 233, so a label that failed to stop would show.
    const Case cases[] = {{2, 226, 386, 595}, {3, 207, 367, 561}, {4, 233, 393, 608}};
    for (const Case& c : cases) {
        ResetPartOne();
        CreditSlot& slot = *CreditSlotAt(c.position);
        int moving = 0;
        for (int pass = 0; pass < 300; ++pass) {
            const int32_t before = slot.LabelX;
            StepPartOne(c.position);
            moving += slot.LabelX != before;
        }
        EXPECT_EQ(moving, c.passes) << "position " << c.position;
        EXPECT_EQ(slot.LabelX, c.labelX) << "position " << c.position;
        EXPECT_EQ(slot.ShadowX, c.shadowX) << "position " << c.position;
        for (const CreditSlot& other : CreditSlots) {
            // Compares addresses, so CreditSlotAt must return a pointer into CreditSlots itself
            // and not to a copy.
            if (&other != &slot) {
                EXPECT_EQ(other.NamePhase, 0)
                    << "a step of position " << c.position << " moved another slot";
            }
        }
    }
    // Only positions 2 to 4 own a slot; callers must expect null on either side of them.
    EXPECT_EQ(CreditSlotAt(1), nullptr);
    EXPECT_EQ(CreditSlotAt(5), nullptr);
}

TEST(PartOneState, PresentsSpinInThenFlyOut) {
    ResetPartOne();
    for (int pass = 0; pass < 128; ++pass) {
        StepPartOne(1);
    }
    EXPECT_EQ(PresentsStep, 128);
    EXPECT_EQ(PresentsWeight, 31);
    // Exact comparison is fine here because the zoom must not have been touched during the first
    // 128 passes.
    EXPECT_EQ(PresentsZoom, 1.0f);

    int multiplications = 0;
    for (int pass = 0; pass < 40; ++pass) {
        const float before = PresentsZoom;
        StepPartOne(1);
        multiplications += PresentsZoom != before;
        if (pass == 30) {
            EXPECT_EQ(PresentsWeight, 0);
        }
    }
    // The weight needs 31 passes to fall from 31 to 0, but the zoom shrinks once more. The result
    // fits a factor of 0.95 per pass: 0.95 to the power 32 is about 0.1937.
    EXPECT_EQ(multiplications, 32);
    EXPECT_NEAR(PresentsZoom, 0.1937, 1e-4);
    EXPECT_EQ(PresentsWeight, 0);
    EXPECT_EQ(PresentsStep, 128);
}

TEST(PartOneState, OtherPositionsChangeNothing) {
    ResetPartOne();
    for (uint32_t position : {0u, 5u, 6u, 22u}) {
        StepPartOne(position);
    }
    EXPECT_EQ(PresentsStep, 0);
    for (const CreditSlot& slot : CreditSlots) {
        EXPECT_EQ(slot.NamePhase, 0);
    }
}

TEST(PartThreeState, TunnelZoomGrows462TimesThenStays) {
    TunnelZoom = 1.0f;
    TunnelU = TunnelV = 0;
    StepPartThree();
    EXPECT_EQ(static_cast<int32_t>(200 - TunnelZoom * 10), 189); // the first pass's height
    // Starts at 1 because the step above already grew the zoom once.
    int grown = 1;
    for (int pass = 1; pass < 600; ++pass) {
        const float before = TunnelZoom;
        StepPartThree();
        grown += TunnelZoom != before;
    }
    // Fits a factor of 1.005 that applies while the zoom is below 10: 461 steps give about 9.967,
    // and the 462nd overshoots to 10.0166. The offsets keep moving by 2 afterwards, so 600 passes
    // give 1200, which wraps to 176.
    EXPECT_EQ(grown, 462);
    EXPECT_NEAR(TunnelZoom, 10.0166, 1e-4);
    EXPECT_EQ(static_cast<int32_t>(200 - TunnelZoom * 10), 99);
    EXPECT_EQ(TunnelU, static_cast<uint8_t>(600 * 2));
    EXPECT_EQ(TunnelV, static_cast<uint8_t>(600 * 2));
}

TEST(PartFourState, WaveStepOffsets) {
    struct Case {
        uint8_t phase; // WavePhase after the step
        uint8_t u, v;
    };
    // BulgeU and BulgeV are not reset between cases, so these values hold only if WaveStep assigns
    // them from the advanced phase instead of adding to them.
    const Case cases[] = {{1, 6, 134}, {64, 0, 0}, {128, 0, 128}};
    for (const Case& c : cases) {
        WavePhase = static_cast<uint8_t>(c.phase - 1);
        WaveStep();
        EXPECT_EQ(WavePhase, c.phase);
        EXPECT_EQ(BulgeU, c.u) << "WavePhase " << int{c.phase};
        EXPECT_EQ(BulgeV, c.v) << "WavePhase " << int{c.phase};
    }
}

TEST(PartFourState, TvRisesAtTwelveAndSinksAtFourteen) {
    struct Case {
        uint32_t position, row;
        int32_t before, after;
    };
    // The height follows the row, not the number of passes. At position 12 it is 208 - row, capped
    // at 200, so row 9 gives 199; at 14 it is 145 + row with the same cap, so row 54 jumps from
    // 145 to 199 in one step. Other positions leave it alone, even at 170.
    const Case cases[] = {
        {12, 0, 200, 200},  {12, 8, 200, 200},  {12, 9, 200, 199},  {12, 63, 146, 145},
        {13, 30, 145, 145}, {14, 0, 145, 145},  {14, 54, 145, 199}, {14, 55, 199, 200},
        {14, 63, 200, 200}, {11, 40, 200, 200}, {15, 0, 170, 170},
    };
    for (const Case& c : cases) {
        TvY = c.before;
        StepTvY(c.position, c.row);
        EXPECT_EQ(TvY, c.after) << "position " << c.position << " row " << c.row;
    }
}

TEST(PartFiveState, SpriteGrowZoomAndWeight) {
    struct Case {
        uint8_t grow;
        float zoom;
        uint32_t weight;
    };
    // The zooms fit 2 + cos(pi * grow / 128), and the weights are grow / 4 rounded down, so 126
    // gives 31.
    const Case cases[] = {{2, 2.9988f, 0}, {64, 2.0f, 16}, {126, 1.0012f, 31}};
    for (const Case& c : cases) {
        SpriteGrow = c.grow;
        EXPECT_NEAR(FinalSpriteZoom(), c.zoom, 1e-4) << "SpriteGrow " << int{c.grow};
        EXPECT_EQ(FinalSpriteWeight(), c.weight);
    }
}

TEST(PartFiveState, SpriteGrowsOnlyAtSeventeenUpTo128) {
    SpriteGrow = 0;
    PolarPhase = 0;
    PolarV = 0;
    StepPartFive(16);
    EXPECT_EQ(SpriteGrow, 0);
    for (int pass = 0; pass < 63; ++pass) {
        StepPartFive(17);
    }
    // Growth is 2 per pass, so the next step reaches 128 and the one after must not pass it.
    EXPECT_EQ(SpriteGrow, 126);
    StepPartFive(17);
    StepPartFive(17);
    EXPECT_EQ(SpriteGrow, 128);
    // The phase and PolarV also move at position 16: 1 + 63 + 2 passes make 66, and PolarV drops
    // by 2 each time, wrapping to 124.
    EXPECT_EQ(PolarPhase, 66);
    EXPECT_EQ(PolarV, static_cast<uint8_t>(-132));
}

TEST(PartFiveState, RockingAngle) {
    struct Case {
        uint8_t phase, angle;
    };
    // The angles fit 16 * cos(2 * pi * phase / 64), truncated toward zero and stored in eight
    // bits: phase 1 gives 15.9, hence 15, and phase 32 gives -16, hence 240.
    const Case cases[] = {{1, 15}, {16, 0}, {32, 240}, {48, 0}, {64, 16}};
    for (const Case& c : cases) {
        PolarPhase = c.phase;
        EXPECT_EQ(FinalSpriteAngle(), c.angle) << "PolarPhase " << int{c.phase};
    }
}

} // namespace
