// Part four's ball cloud: five shapes of 60 points, their pairings, the morph
// toward the shape in force, the rotation, the depth sort, the perspective
// projection and the 32 pre-reduced ball pictures. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int DotCount = 60;
inline constexpr int DotShapeCount = 5;
inline constexpr int BallSlots = 32;
inline constexpr int BallSize = 32; // a slot is 32 x 32 pixels
inline constexpr int BallSlotPixels = BallSize * BallSize;

struct Point {
    float x, y, z;
};

extern Point DotShapes[DotShapeCount][DotCount];
extern Point DotPositions[DotCount]; // the current points
extern Point DotTargets[DotCount];   // a copy of the shape the points move toward
extern Point RotatedDots[DotCount];  // after RotateDots; reordered by DrawDots
// Table 0 pairs shape 0 with itself, table n shape n-1 with shape n: entry i
// is the point of the second shape paired with point i of the first.
extern uint8_t DotMatches[DotShapeCount][DotCount];
extern const uint8_t* CurrentMatch;
extern int32_t DotDistance; // depth added to every rotated z
// Slot 0: the ball; slot n: the ball reduced to (32 - n) x (32 - n) in the
// top-left corner, the rest KeyColour16.
extern uint16_t BallSprites[BallSlots][BallSlotPixels];

// Fills DotShapes, DotPositions, DotTargets, DotMatches; CurrentMatch = table 0.
void BuildDotShapes();

// Greedy nearest pairing: each point of `first` in turn takes the nearest
// unused point of `second` (the first candidate wins ties). A permutation.
void MatchShapes(uint8_t out[DotCount], const Point first[DotCount], const Point second[DotCount]);

// Reads BallMember ("p4ball.raw") into slot 0 and builds the 31 reduced copies.
void BuildBallSprites();
// The reduced copies from slot 0 alone (what BuildBallSprites does after reading).
void ReduceBallSprites();

// Positions 10..13 select shapes 1..4 and their tables; others change nothing.
void SetDotTarget(uint32_t position);

// Two unit steps of every coordinate toward its paired target coordinate.
void MorphDots();

// DotPositions turned by the angles (256ths of a turn) into RotatedDots.
void RotateDots(uint8_t a, uint8_t b, uint8_t c);

// Sorts RotatedDots far to near (largest z first).
void SortDots();

// The ball drawn for a point at depth `depth` (DotDistance + z): nearer is
// larger, from one pixel at 1024 to the full ball at 32 and nearer.
struct BallPick {
    int slot; // 31 - n
    int size; // n + 1 rows are drawn
};
BallPick PickBall(float depth);

// Draws one slot with its top-left corner at (sx, sy): `rows` rows of 32
// pixels, the key skipped, clipped to the 320 x 200 frame.
void DrawBall(uint16_t* frame, int slot, int rows, int32_t sx, int32_t sy);

// Sorts and draws the cloud into a 320 x 200 frame; `spin` sways it.
void DrawDots(uint16_t* frame, uint8_t spin);
