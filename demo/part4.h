// Part four: the lens-mapped background with the television, the cross-fade
// from part three's tunnel, the ball cloud flying in and morphing, the
// picture-in-picture and the fade to black. Draws into SecondFrameBuffer.
// Main thread only.
#pragma once

#include <cstdint>

#include "demo/members.h"
#include "demo/show.h"
#include "toolkit/pixel.h"

// The inset fills the television's screen exactly.
inline constexpr int TvInsetWidth = TvScreenWidth;
inline constexpr int TvInsetHeight = TvScreenHeight;

extern uint16_t BulgeTexture[TexturePixels];
extern uint32_t BulgeMap[FramePixelCount];
extern Picture TvPicture;
extern uint16_t TvInset[TvInsetWidth * TvInsetHeight];

inline constexpr int32_t TvX =
    220;                  // left edge of TvInset; TvPicture is drawn at TvX - TvScreenLeft
extern int32_t TvY;       // top edge of TvInset; TvPicture is drawn at TvY - TvScreenTop
extern uint8_t WavePhase; // +1 on every pass of every phase
extern uint8_t SpinPhase; // +1 on every pass of phases 3 and 4
extern uint8_t BulgeU;    // lens texture offsets, from WavePhase
extern uint8_t BulgeV;

void PartFourTables();
void LoadPartFour();

// WavePhase + 1 and the lens offsets that follow from it.
void WaveStep();

// TvY for `position` and `row` of phase 4: rising at 12, sinking at 14.
void StepTvY(uint32_t position, uint32_t row);

// The layers of a frame, into SecondFrameBuffer.
void DrawBulgeBackground();
void DrawTelevision();
void DrawBallCloud(int32_t base); // rotation, depth `base` swaying by 200
void DrawTvInset();               // the quarter-size copy, pasted at (TvX, TvY)

// The four phases; returns when a presented pass has seen position 16.
void RunPartFour();
