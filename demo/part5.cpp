// Part five: the polar tunnel, the final sprite and the end screen.
#include "demo/part5.h"

#include <algorithm>
#include <cmath>

#include "demo/demo_main.h"
#include "demo/loaders.h"
#include "demo/part3.h"
#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/music.h"
#include "framework/present.h"
#include "toolkit/pixel.h"
#include "toolkit/sprites.h"

// Draws a polar-mapped texture lit by a spot, puts a growing, rocking sprite on it and ends in a
// cross-fade to EndScreen. StepPartFive moves the phase, the offsets and the sprite's growth on
// every pass, and the FinalSprite functions derive angle, zoom and weight from that state when a
// frame is drawn. PartFiveTables and LoadPartFive must have run first; the spot itself comes from
// part three's SpotWeight.
uint16_t PolarTexture[TexturePixels];
uint16_t EndScreen[FramePixelCount];
Picture FinalSprite;
uint32_t PolarMap[FramePixelCount];
uint8_t SpotShade[FramePixelCount];
uint8_t PolarPhase;
uint8_t PolarU;
uint8_t PolarV;
uint8_t SpriteGrow;

void PartFiveTables() {
    for (int row = 0; row < FrameRowCount; ++row) {
        for (int column = 0; column < FrameRowPixels; ++column) {
            const int x = column - 160;
            const int y = row - 100;
            const int index = row * FrameRowPixels + column;
            uint32_t u = 0;
            uint32_t v = 0;
            if (x != 0 || y != 0) {
                const double r = std::sqrt(double(x * x + y * y));
                // Two texels per pixel of radius, wrapping past 127: r = 130 gives 260, stored as
                // 4.
                u = LowByte(static_cast<int32_t>(2 * r));
                v = LowByte(static_cast<int32_t>(std::atan2(double(x), double(y)) * AngleSteps));
            }
            PolarMap[index] = u + 256 * v;
            // The weight is stored as it is, not as 31 minus it, so the centre is the bright end
            // here.
            SpotShade[index] = SpotWeight(x, y);
        }
    }
}

void LoadPartFive() {
    LoadPixels<PolarTextureMember>(PolarTexture);
    LoadPixels<EndScreenMember>(EndScreen);
    LoadPicture(FinalSpriteMember, &FinalSprite);
}

void StepPartFive(uint32_t position) {
    ++PolarPhase;
    const double t = PolarPhase;
    PolarU = LowByte(
        static_cast<int32_t>(128 * std::sin(t * ShowPi / 64) + 64 * std::cos(t * ShowPi / 64)));
    // The unsigned byte wraps from 0 to 254, which keeps the scroll continuous.
    PolarV -= 2;
    // Steps of 2 from 0 land exactly on 128 after 64 passes, and the guard holds the value there.
    if (position == 17 && SpriteGrow < 128) {
        SpriteGrow += 2;
    }
}

uint8_t FinalSpriteAngle() {
    // The sprite rocks within 16 steps either side of upright, once per 64 phases. Negative angles
    // wrap: phase 24 gives -11, stored as 245.
    return LowByte(static_cast<int32_t>(16 * std::cos(PolarPhase * ShowPi / 32)));
}

float FinalSpriteZoom() {
    // The zoom falls from 3 to 1 as SpriteGrow goes from 0 to 128, so the sprite triples in size
    // and meets the fixed zoom of 1 that follows.
    return static_cast<float>(std::cos(SpriteGrow * ShowPi / 128) + 2);
}

uint32_t FinalSpriteWeight() {
    return SpriteGrow >> 2;
}

void DrawPartFive(uint32_t position, uint32_t row) {
    auto* frame = static_cast<uint16_t*>(FrameBuffer);
    DrawTextureMap(frame, PolarTexture, PolarMap, PolarU, PolarV);
    ShadeFrame(frame, SpotShade);
    const uint8_t angle = FinalSpriteAngle();
    if (position == 17 && SpriteGrow < 128) {
        DrawRotatedSpriteBlend(frame, FinalSprite, 160, 100, angle, FinalSpriteZoom(),
                               FinalSpriteWeight());
    } else if (position >= 17) {
        DrawRotatedSprite(frame, FinalSprite, 160, 100, angle, 1.0f);
    }
    if (position == 20) {
        // Rows past a 64-row pattern weigh as row 63 does.
        CrossFade(frame, EndScreen, (64 - std::min<uint32_t>(row, 63)) >> 1);
    } else if (position == 21) {
        CrossFade(frame, EndScreen, 0);
    }
}

void RunPartFive() {
    ResetPacing();
    for (;;) {
        GetMusicStatus();
        StepPartFive(MusicStatus.position);
        if (FrameService() == 1) {
            DrawPartFive(MusicStatus.position, MusicStatus.row);
            PresentFrame(SurfaceAddress, FrameBuffer);
        }
        if (MusicStatus.position >= ShowEndPosition) {
            return;
        }
    }
}
