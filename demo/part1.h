// Part one: the title fades, the warped tunnel, the spinning presents and the
// three credit pairs, ending in the cross-fade to the picture of part two.
// Main thread only; the state below starts at its initial values and is never
// reset, because the show runs once per program run.
#pragma once

#include <cstdint>

#include "demo/show.h"
#include "toolkit/pixel.h"

// Pictures, filled by LoadPartOne.
extern uint16_t PartOneTexture[TexturePixels];
extern uint16_t TitleScreen[FramePixelCount];
extern uint16_t WeirdScreen[FramePixelCount]; // also part two's background
extern Picture PresentsSprite;
extern Picture CodeLabel, GfxLabel, MusicLabel;
extern Picture CodeCredit, GfxCredit, MusicCredit;

// The warped tunnel: byte 0 the distance from the centre, byte 1 the angle
// folded three times. Filled by PartOneTables.
extern uint32_t PartOneMap[FramePixelCount];

// One credit position: a role label sliding across the top and a name
// circling up from below and back down.
struct CreditSlot {
    const Picture* label;
    const Picture* credit;
    int32_t LabelX;    // centre x of the solid label
    int32_t ShadowX;   // centre x of the blended, larger label copy
    int32_t LabelStop; // the slot stops for good once LabelX reaches it; never changes
    int32_t NamePhase; // 0..192
    int32_t NameY;     // centre y of the credit's circle
};

extern uint8_t OffsetU; // tunnel texture offsets, +2 every pass
extern uint8_t OffsetV;
extern uint8_t PresentsStep;      // spin-in progress, 0..128
extern uint8_t PresentsWeight;    // fly-out weight, 31 down to 0
extern float PresentsZoom;        // zoom of the growing fly-out copy
extern CreditSlot CreditSlots[3]; // positions 2, 3 and 4
// The slots as the show starts them: CreditSlots[i] = InitialCreditSlots[i] restarts one.
extern const CreditSlot InitialCreditSlots[3];

void PartOneTables();
void LoadPartOne();

// The slot of music position 2, 3 or 4; null for every other position.
CreditSlot* CreditSlotAt(uint32_t position);

// One pass's animation step for `position` (runs on every pass, drawn or not).
void StepPartOne(uint32_t position);

// Draws the frame of `position` and `row` into FrameBuffer.
void DrawPartOne(uint32_t position, uint32_t row);

// The frame loop; returns at the end of the first pass that sees position 5
// or later with row 32 or later. Needs the music playing and pacing started.
void RunPartOne();
