// Part one: tables, pictures, animation state and the frame loop.
//   1. pictures and state  2. PartOneTables  3. LoadPartOne
//   4. StepPartOne         5. DrawPartOne    6. RunPartOne
#include "demo/part1.h"

#include <cmath>

#include "demo/loaders.h"
#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/music.h"
#include "framework/present.h"
#include "framework/shared_state.h"
#include "toolkit/pixel.h"
#include "toolkit/sprites.h"

// ---- 1. pictures and state ----------------------------------------------

uint16_t PartOneTexture[TexturePixels];
uint16_t TitleScreen[FramePixelCount];
uint16_t WeirdScreen[FramePixelCount];
Picture PresentsSprite;
Picture CodeLabel, GfxLabel, MusicLabel;
Picture CodeCredit, GfxCredit, MusicCredit;

uint32_t PartOneMap[FramePixelCount];

// Both offsets are bytes, so adding 2 per pass wraps from 254 to 0 and the scroll repeats after
// 128 passes.
uint8_t OffsetU = 0;
uint8_t OffsetV = 0;
uint8_t PresentsStep = 0;
uint8_t PresentsWeight = 31;
float PresentsZoom = 1.0f;
// The numbers are LabelX, ShadowX, LabelStop, NamePhase and NameY. The first label reaches its
// stop after (386 + 66) / 2 = 226 passes, the others after 207 and 233, so NamePhase gets to 192
// before its slot stops. The zero NameY does not reach the screen, because RunPartOne steps a slot
// before drawing it.
constexpr CreditSlot InitialCreditSlots[3] = {
    {&CodeLabel, &CodeCredit, -66, -309, 386, 0, 0},
    {&GfxLabel, &GfxCredit, -47, -267, 367, 0, 0},
    {&MusicLabel, &MusicCredit, -73, -324, 393, 0, 0},
};
CreditSlot CreditSlots[3] = {InitialCreditSlots[0], InitialCreditSlots[1], InitialCreditSlots[2]};

// ---- 2. PartOneTables ---------------------------------------------------

void PartOneTables() {
    for (int y = 0; y < FrameRowCount; ++y) {
        for (int x = 0; x < FrameRowPixels; ++x) {
            const double X = x - 160;
            const double Y = y - 100;
            // The top left corner, X = -160 and Y = -100, gives 188, so the distance stays inside
            // byte 0 and does not spill into the angle.
            const int32_t dist = static_cast<int32_t>(std::sqrt(X * X + Y * Y));
            const double theta = std::atan2(X, Y);
            // X = Y = 50 gives theta = pi / 4 and a = 32 * -0.707, truncated to -22. LowByte turns
            // that into 234, and with a distance of 70 the entry is 234 * 256 + 70 = 59974.
            const int32_t a = static_cast<int32_t>(theta * AngleSteps * std::cos(3 * theta));
            PartOneMap[y * FrameRowPixels + x] =
                static_cast<uint32_t>(LowByte(a)) * 256 + static_cast<uint32_t>(dist);
        }
    }
}

// ---- 3. LoadPartOne -----------------------------------------------------

void LoadPartOne() {
    LoadPixels<PartOneTextureMember>(PartOneTexture);
    LoadPixels<TitleScreenMember>(TitleScreen);
    LoadPixels<WeirdScreenMember>(WeirdScreen);
    LoadPicture(PresentsMember, &PresentsSprite);
    // CreditSlots points at the six label and credit pictures, so they must be loaded before
    // DrawCredits draws through those pointers.
    LoadPicture(CodeLabelMember, &CodeLabel);
    LoadPicture(GfxLabelMember, &GfxLabel);
    LoadPicture(MusicLabelMember, &MusicLabel);
    LoadPicture(CodeCreditMember, &CodeCredit);
    LoadPicture(GfxCreditMember, &GfxCredit);
    LoadPicture(MusicCreditMember, &MusicCredit);
}

// ---- 4. StepPartOne -----------------------------------------------------

CreditSlot* CreditSlotAt(uint32_t position) {
    if (position >= 2 && position <= 4) {
        return &CreditSlots[position - 2];
    }
    return nullptr;
}

void StepPartOne(uint32_t position) {
    if (position == 1) {
        if (PresentsStep < 128) {
            ++PresentsStep;
        } else {
            // The weight is an unsigned byte, and a decrement at 0 would wrap to 255. It reaches 0
            // after 31 passes; the zoom stops one pass later at about 0.19.
            if (PresentsWeight > 0) {
                --PresentsWeight;
            }
            if (PresentsZoom > 0.2) {
                PresentsZoom = static_cast<float>(PresentsZoom * 0.95);
            }
        }
        return;
    }
    CreditSlot* slot = CreditSlotAt(position);
    if (slot != nullptr && slot->LabelX < slot->LabelStop) {
        slot->LabelX += 2;
        slot->ShadowX += 4;
        // The name rises from y = 270 at phase 0 to 100 at phase 96 and is back at 270 at phase
        // 192, where the phase stays.
        slot->NameY =
            static_cast<int32_t>(100 * std::cos((slot->NamePhase + 32) * ShowPi / 128) + 200);
        if (slot->NamePhase < 192) {
            ++slot->NamePhase;
        }
    }
}

// ---- 5. DrawPartOne -----------------------------------------------------

namespace {

// The title's fade weight: rising over rows 0..15, falling over rows 48..63.
uint32_t TitleWeight(int32_t angleRow) {
    // The cosine keeps the result within 1..31, so the unsigned cast gets no negative value. Row 0
    // arrives as 16 and gives 1; row 15 arrives as 31 and gives 30.
    return static_cast<uint32_t>(15 * std::cos(angleRow * ShowPi / 16) + 16);
}

void DrawPresents(uint16_t* frame) {
    if (PresentsStep < 128) {
        // As k falls from 1 towards -1, the zoom goes from 3 to 1 and the angle turns back to 0,
        // which meets the fixed values of the other branch without a jump. Step 64 gives half a
        // turn, zoom 2 and weight 16.
        const double k = std::cos(PresentsStep * ShowPi / 128);
        const uint8_t angle = LowByte(static_cast<int32_t>(128 + 128 * k));
        DrawRotatedSpriteBlend(frame, PresentsSprite, 160, 100, angle, static_cast<float>(k + 2),
                               PresentsStep / 4u);
    } else {
        DrawRotatedSpriteBlend(frame, PresentsSprite, 160, 100, 0, 1.0f, PresentsWeight);
        // This copy coincides with the one above until PresentsZoom drops below 1; a smaller zoom
        // draws a larger sprite.
        DrawRotatedSpriteBlend(frame, PresentsSprite, 160, 100, 0, PresentsZoom, PresentsWeight);
    }
}

void DrawCredits(uint16_t* frame, const CreditSlot& slot) {
    DrawRotatedSpriteBlend(frame, *slot.label, slot.ShadowX, 15, 0, 0.8f, 15);
    DrawRotatedSprite(frame, *slot.label, slot.LabelX, 19, 0, 1.0f);
    // Eight table entries per phase make one circle every 32 phases, and the mask keeps the index
    // in 0..255. The solid copy runs a quarter turn ahead: phase 40 gives i = 64 and j = 128.
    const int i = (8 * slot.NamePhase) & 255;
    DrawRotatedSpriteBlend(frame, *slot.credit, static_cast<int32_t>(160 + 15 * CosTableF[i]),
                           static_cast<int32_t>(slot.NameY + 10 * SinTableF[i]), 0, 0.8f, 15);
    const int j = (8 * slot.NamePhase + 64) & 255;
    DrawRotatedSprite(frame, *slot.credit, static_cast<int32_t>(160 + 15 * CosTableF[j]),
                      static_cast<int32_t>(slot.NameY + 10 * SinTableF[j]), 0, 1.0f);
}

} // namespace

void DrawPartOne(uint32_t position, uint32_t row) {
    auto* frame = static_cast<uint16_t*>(FrameBuffer);
    if (position == 0) {
        // Rows 16 to 47 draw nothing, so FrameBuffer keeps its last title picture between the two
        // fades.
        if (row < 16) {
            FadeFrameFrom(frame, TitleScreen, TitleWeight(static_cast<int32_t>(row) + 16));
        } else if (row > 47) {
            FadeFrameFrom(frame, TitleScreen, TitleWeight(static_cast<int32_t>(row) - 16));
        }
        return;
    }
    DrawTextureMap(frame, PartOneTexture, PartOneMap, OffsetU, OffsetV);
    if (position == 1) {
        DrawPresents(frame);
    } else if (const CreditSlot* slot = CreditSlotAt(position)) {
        DrawCredits(frame, *slot);
    }
    // The fade comes after the tunnel and the sprite so that it darkens both.
    if (position == 1 && row < 32) {
        FadeFrame(frame, row);
    }
    if (position == 5) {
        // The subtraction must be signed: row 40 gives -8, clamped to 0, while an unsigned 32 -
        // row would wrap to a huge value and clamp to 32.
        CrossFade(frame, WeirdScreen, ClampWeight(32 - int64_t{row}));
    }
}

// ---- 6. RunPartOne ------------------------------------------------------

void RunPartOne() {
    ResetPacing();
    for (;;) {
        OffsetV += 2;
        OffsetU += 2;
        GetMusicStatus();
        // One reading serves the step, the drawing and the exit test, so they agree within a pass.
        const uint32_t position = MusicStatus.position;
        const uint32_t row = MusicStatus.row;
        StepPartOne(position);
        if (FrameService() == 1) {
            DrawPartOne(position, row);
            PresentFrame(SurfaceAddress, FrameBuffer);
        }
        if (position >= 5 && row >= 32) {
            return;
        }
    }
}
