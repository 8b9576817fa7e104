// Rotated and zoomed sprites on 16-bit frames: a picture turned by an angle,
// scaled by a zoom, centred on a frame point, key colour transparent, clipped
// to the 320 x 200 frame. Inverse mapping with 16.16 texture coordinates, so
// every frame pixel gets at most one picture pixel and there are no holes.
//
// Reads SinTable16, CosTable16, SinTableF and CosTableF (framework/shared_state.h),
// which BuildTrigTables must have filled. Drawing thread only; no allocation.
#pragma once

#include <cstdint>

#include "toolkit/pixel.h"

// The per-call set-up of a rotated sprite: step vectors, bounding box, its
// top-left corner and the start coordinates. The 16- and 32-bit draws share it.
struct RotatedSpriteWalk {
    int32_t rowStepU;    // C1: picture step per frame column, 16.16
    int32_t rowStepV;    // S1
    int32_t columnStepU; // C2: picture step per frame row, 16.16
    int32_t columnStepV; // S2
    int32_t boxWidth;    // W, two pixels of margin included
    int32_t boxHeight;   // H
    int64_t left;        // x0 = cx - (W >> 1), in 64 bits so that no cx overflows
    int64_t top;         // y0 = cy - (H >> 1)
    int32_t startU;      // U0, 16.16
    int32_t startV;      // V0
};

// Works out the walk of a width x height picture turned by angle (256 steps
// per turn) and drawn with zoom picture pixels per frame pixel, centred on
// (cx, cy). Double precision from the trig tables; zoom must be >= 0.05.
RotatedSpriteWalk PlanRotatedSprite(int32_t width, int32_t height, int32_t cx, int32_t cy,
                                    uint8_t angle, float zoom);

// Draws the picture turned by angle and zoomed (zoom 1.0 = own size, 2.0 =
// half size, 0.5 = double size; zoom >= 0.05) centred on frame point (cx, cy),
// opaque except for KeyColour16. Box pixels outside the frame or outside the
// picture are not drawn, so any cx, cy, angle and zoom are safe.
void DrawRotatedSprite(uint16_t* frame, Picture picture, int32_t cx, int32_t cy, uint8_t angle,
                       float zoom);

// As DrawRotatedSprite, but a drawn pixel becomes
// Weight565(p, weight) + Weight565(frame pixel, 32 - weight); weight 0..32.
void DrawRotatedSpriteBlend(uint16_t* frame, Picture picture, int32_t cx, int32_t cy, uint8_t angle,
                            float zoom, uint32_t weight);
