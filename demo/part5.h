// Part five: the polar-mapped texture under a bright spot, the final sprite
// growing in and rocking, and the cross-fade into the end screen. The last
// run step. Main thread only.
#pragma once

#include <cstdint>

#include "demo/show.h"
#include "toolkit/pixel.h"

extern uint16_t PolarTexture[TexturePixels];
extern uint16_t EndScreen[FramePixelCount];
extern Picture FinalSprite;
extern uint32_t PolarMap[FramePixelCount];
extern uint8_t SpotShade[FramePixelCount];

extern uint8_t PolarPhase; // +1 on every pass
extern uint8_t PolarU;     // texture offsets
extern uint8_t PolarV;
extern uint8_t SpriteGrow; // +2 on every pass of position 17 while below 128

void PartFiveTables();
void LoadPartFive();

// One pass's animation step for `position`.
void StepPartFive(uint32_t position);

// The rocking angle of FinalSprite for the current PolarPhase.
uint8_t FinalSpriteAngle();
// The zoom of the growing sprite for the current SpriteGrow.
float FinalSpriteZoom();
// Its weight over the polar picture (0..31) for the current SpriteGrow.
uint32_t FinalSpriteWeight();

// Draws the frame of `position` and `row` into FrameBuffer.
void DrawPartFive(uint32_t position, uint32_t row);

// The frame loop; returns at the end of the first pass that sees position 22
// or later.
void RunPartFive();
