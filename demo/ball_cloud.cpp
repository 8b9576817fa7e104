// Part four's ball cloud.
//   1. data  2. shapes and pairings  3. ball pictures  4. morph and rotation
//   5. depth sort and drawing
#include "demo/ball_cloud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "demo/loaders.h"
#include "demo/show.h"
#include "framework/shared_state.h"
#include "toolkit/pixel.h"

// ---- 1. data ------------------------------------------------------------

Point DotShapes[DotShapeCount][DotCount];
Point DotPositions[DotCount];
Point DotTargets[DotCount];
// Sorting reorders only this array. DotPositions keeps its order, because MorphDots uses a dot's
// index to look up its target through CurrentMatch.
Point RotatedDots[DotCount];
uint8_t DotMatches[DotShapeCount][DotCount];
const uint8_t* CurrentMatch = DotMatches[0];
int32_t DotDistance;
uint16_t BallSprites[BallSlots][BallSlotPixels];

// ---- 2. shapes and pairings ---------------------------------------------

void BuildDotShapes() {
    for (int i = 0; i < DotCount; ++i) {
        // The divisors make each curve close over the 60 points: t makes one turn, t2 two, t3
        // three, t5 five and t10 ten. Point 60 would land on point 0 again.
        const double a = i * ShowPi;
        const double t = a * (1.0 / 30);
        const double t2 = a * (1.0 / 15);
        const double t3 = a * 0.1;
        const double t5 = a * (1.0 / 6);
        const double t10 = a * (1.0 / 3);
        auto point = [](double x, double y, double z) {
            return Point{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        };
        DotShapes[0][i] = point(0, 125 * std::sin(t), 125 * std::cos(t));
        DotShapes[1][i] =
            point(100 * (std::cos(t2) + std::sin(t)), 100 * std::sin(t2), 100 * std::cos(t));
        DotShapes[2][i] = point(100 * std::cos(t2), 100 * std::sin(t3), 50 * std::cos(t5));
        DotShapes[3][i] = point(100 * std::cos(t), 100 * std::sin(t), 125 * std::cos(t10));
        DotShapes[4][i] = point(100 * std::cos(t3), 100 * std::sin(t2), 50 * std::cos(t5));
    }
    // Positions and targets both start as shape 0, and table 0 pairs each point with itself, so
    // MorphDots moves nothing until SetDotTarget picks another shape.
    std::memcpy(DotPositions, DotShapes[0], sizeof DotPositions);
    std::memcpy(DotTargets, DotShapes[0], sizeof DotTargets);
    MatchShapes(DotMatches[0], DotShapes[0], DotShapes[0]);
    for (int n = 1; n < DotShapeCount; ++n) {
        MatchShapes(DotMatches[n], DotShapes[n - 1], DotShapes[n]);
    }
    CurrentMatch = DotMatches[0];
}

// The result depends on the order of `first`: early points get their nearest partner and late ones
// take what is left. Both sets hold DotCount points, so an unused partner remains for every i, and
// an index below 60 fits the byte.
void MatchShapes(uint8_t out[DotCount], const Point first[DotCount], const Point second[DotCount]) {
    bool used[DotCount] = {};
    for (int i = 0; i < DotCount; ++i) {
        float best = 65535.0f;
        // A point that nothing beats (all too far, or not numbers) takes the
        // first unused one, so the table stays a permutation.
        int pick = -1;
        for (int j = 0; j < DotCount; ++j) {
            if (used[j]) {
                continue;
            }
            if (pick < 0) {
                pick = j;
            }
            const float dx = second[j].x - first[i].x;
            const float dy = second[j].y - first[i].y;
            const float dz = second[j].z - first[i].z;
            // Compared once rounded, as best is kept: an equal distance must
            // not beat best merely because rounding moved best up.
            const auto d =
                static_cast<float>(std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz));
            if (best > d) {
                best = d;
                pick = j;
            }
        }
        out[i] = static_cast<uint8_t>(pick);
        used[pick] = true;
    }
}

// ---- 3. ball pictures ---------------------------------------------------

void ReduceBallSprites() {
    const uint16_t* ball = BallSprites[0];
    for (int k = BallSize - 1; k >= 1; --k) {
        uint16_t* slot = BallSprites[BallSize - k];
        // The source step for a k x k copy. With k = 16 it is 2, so slot 16 takes every second
        // pixel of every second row. The largest index, d * (k - 1), stays below 32. Pixels are
        // picked rather than blended, so key pixels remain exactly the key.
        const float d = static_cast<float>(32.0 / k);
        for (int l = 0; l < k; ++l) {
            for (int m = 0; m < k; ++m) {
                const int sx = static_cast<int>(d * m);
                const int sy = static_cast<int>(d * l);
                slot[l * BallSize + m] = ball[sy * BallSize + sx];
            }
        }
    }
}

void BuildBallSprites() {
    // The fill comes first because ReduceBallSprites writes only the k x k corner of each slot,
    // and because a failed load leaves slot 0 untouched. The balls are then all key colour and
    // draw nothing.
    std::fill(&BallSprites[0][0], &BallSprites[0][0] + BallSlots * BallSlotPixels, KeyColour16);
    LoadPixels<BallMember>(BallSprites[0]);
    ReduceBallSprites();
}

// ---- 4. morph and rotation ----------------------------------------------

void SetDotTarget(uint32_t position) {
    if (position < 10 || position > 13) {
        return;
    }
    const uint32_t shape = position - 9;
    // The targets and the table change together, since MorphDots indexes one through the other.
    // DotPositions is left alone, so a morph still under way turns toward the new shape from where
    // it stands.
    std::memcpy(DotTargets, DotShapes[shape], sizeof DotTargets);
    CurrentMatch = DotMatches[shape];
}

namespace {

// There is no snap to the target: a coordinate less than one unit away steps past it and then
// back. From 0 toward 0.5 it goes to 1, then to 0.
void StepToward(float& p, float target) {
    if (p < target) {
        p += 1.0f;
    } else if (p > target) {
        p -= 1.0f;
    }
}

} // namespace

// Each axis moves on its own, at most two units a call, so a difference of 125 takes 63 calls and
// shorter axes arrive earlier. The even number of steps brings a coordinate that swings around its
// target back to the same side by the end of each call.
void MorphDots() {
    for (int step = 0; step < 2; ++step) {
        for (int i = 0; i < DotCount; ++i) {
            const Point& target = DotTargets[CurrentMatch[i]];
            StepToward(DotPositions[i].x, target.x);
            StepToward(DotPositions[i].y, target.y);
            StepToward(DotPositions[i].z, target.z);
        }
    }
}

// Turns by b in the x-z plane, then by a in y-z, then by c in x-y; changing the order changes the
// picture. It starts from the unrotated DotPositions every time, so angles are absolute and
// rounding does not build up.
void RotateDots(uint8_t a, uint8_t b, uint8_t c) {
    const float sA = SinTableF[a], cA = CosTableF[a];
    const float sB = SinTableF[b], cB = CosTableF[b];
    const float sC = SinTableF[c], cC = CosTableF[c];
    for (int i = 0; i < DotCount; ++i) {
        const Point& p = DotPositions[i];
        const float t1 = p.x * cB - p.z * sB;
        const float t2 = p.x * sB + p.z * cB;
        const float t3 = p.y * cA - t2 * sA;
        const float z = p.y * sA + t2 * cA;
        RotatedDots[i] = Point{t1 * cC - t3 * sC, t1 * sC + t3 * cC, z};
    }
}

// ---- 5. depth sort and drawing ------------------------------------------

namespace {

void SortRange(int lo, int hi) {
    // The pivot is held by value because the swaps below may move the element it came from.
    const float pivot = RotatedDots[(lo + hi) / 2].z;
    int i = lo;
    int j = hi;
    while (i <= j) {
        while (RotatedDots[i].z > pivot) {
            ++i;
        }
        while (pivot > RotatedDots[j].z) {
            --j;
        }
        if (i <= j) {
            // Elements equal to the pivot are swapped too, which moves both indices on and
            // guarantees progress. Dots of equal depth may therefore change order.
            std::swap(RotatedDots[i], RotatedDots[j]);
            ++i;
            --j;
        }
    }
    if (lo < j) {
        SortRange(lo, j);
    }
    if (i < hi) {
        SortRange(i, hi);
    }
}

// A frame coordinate in -32..319 (x) or -32..199 (y), or false for a value
// that lies outside, including one too large to convert.
bool OnScreen(double value, int32_t limit, int32_t* out) {
    // Written as a negated test so that NaN fails as well. The bounds are one wider than the
    // result allows because the conversion truncates toward zero: -31.9 becomes -31 and passes,
    // while -32.4 becomes -32 and is refused below, where a 32-pixel ball would end at column -1.
    if (!(value > -33.0 && value < limit + 1.0)) {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return *out > -32 && *out < limit;
}

} // namespace

void SortDots() {
    SortRange(0, DotCount - 1);
}

BallPick PickBall(float depth) {
    const double steps = (1024 - depth) * 0.03125;
    // Compared before the conversion so that far or behind-the-eye depths stay defined.
    const int n = steps >= 31 ? 31 : steps > 0 ? static_cast<int>(steps) : 0;
    // Slot 31 - n holds the copy of n + 1 pixels, so both fields describe the same size. Depth 512
    // gives 16 steps, hence slot 15 and 17 rows; depths beyond 1024 stay at one pixel.
    return BallPick{31 - n, n + 1};
}

void DrawBall(uint16_t* frame, int slot, int rows, int32_t sx, int32_t sy) {
    // The first `rows` rows of the slot, each the slot's full width.
    const Picture ball{BallSprites[slot], static_cast<uint16_t>(BallSize),
                       static_cast<uint16_t>(rows)};
    BlitKeyed(frame, ball, sx, sy);
}

void DrawDots(uint16_t* frame, uint8_t spin) {
    // Far dots must come first, as there is no depth buffer and nearer balls simply paint over
    // them. RotateDots has to have filled RotatedDots for this frame.
    SortDots();
    // Over the 256 values of spin, x sways twice and y once, so the wrap from 255 to 0 shows no
    // jump. The sway is added after projection and is thus in pixels, whatever the depth.
    const double swayX = 40 * std::sin(spin * ShowPi / 64);
    const double swayY = 40 * std::cos(spin * ShowPi / 128);
    for (const Point& p : RotatedDots) {
        const float depth = DotDistance + p.z;
        const BallPick ball = PickBall(depth);
        const float inverse = 1.0f / depth;
        int32_t sx = 0;
        int32_t sy = 0;
        // One unit covers one pixel at depth 256 and half a pixel at 512, around the centre (160,
        // 100). At depth zero the coordinates become infinite or NaN, and OnScreen drops the dot.
        if (!OnScreen(swayX + p.x * 256 * inverse + 160, FrameRowPixels, &sx) ||
            !OnScreen(p.y * 256 * inverse + 100 + swayY, FrameRowCount, &sy)) {
            continue;
        }
        DrawBall(frame, ball.slot, ball.size, sx, sy);
    }
}
