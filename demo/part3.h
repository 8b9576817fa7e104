// Part three: the shaded textured tunnel with a sprite receding into it.
// Its texture, maps and offsets stay in use in part four's first phase.
// Main thread only.
#pragma once

#include <cstdint>

#include "demo/show.h"
#include "toolkit/pixel.h"

extern uint16_t TunnelTexture[TexturePixels];
extern Picture TunnelSprite;

// (depth, angle) per frame pixel, and the radial darkening toward the centre.
extern uint32_t TunnelMap[FramePixelCount];
extern uint8_t TunnelShade[FramePixelCount];

extern uint8_t TunnelU; // texture offsets, +2 every pass
extern uint8_t TunnelV;
extern float TunnelZoom; // picture pixels per frame pixel of TunnelSprite

// The weight 0..31 that fades from 31 at the centre to 0 at radius 180, for
// the centred coordinates x = column - 160 and y = row - 100. Shared with
// part five, whose spot is this; part three's shade is 31 minus it.
uint8_t SpotWeight(int x, int y);

void PartThreeTables();
void LoadPartThree();

// One pass's animation step: the offsets and the shrinking sprite.
void StepPartThree();

// The tunnel and the sprite, shaded, into FrameBuffer.
void DrawPartThree();

// The frame loop; returns at the end of the first pass that sees position 9
// or later.
void RunPartThree();
