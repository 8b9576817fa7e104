// Part four.
//   1. data  2. tables and loading  3. per-pass steps  4. layers  5. RunPartFour
#include "demo/part4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "demo/ball_cloud.h"
#include "demo/loaders.h"
#include "demo/part3.h"
#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/music.h"
#include "framework/present.h"
#include "framework/shared_state.h"
#include "toolkit/pixel.h"

// ---- 1. data ------------------------------------------------------------

uint16_t BulgeTexture[TexturePixels];
uint32_t BulgeMap[FramePixelCount];
Picture TvPicture;
// DrawTvInset fills the inside only; the outermost ring keeps the zeros from PartFourTables and
// forms a border one pixel wide.
uint16_t TvInset[TvInsetWidth * TvInsetHeight];
int32_t TvY = 200;
uint8_t WavePhase;
uint8_t SpinPhase;
uint8_t BulgeU;
uint8_t BulgeV;

namespace {

uint16_t* Second() {
    return static_cast<uint16_t*>(SecondFrameBuffer);
}

} // namespace

// ---- 2. tables and loading ----------------------------------------------

void PartFourTables() {
    std::fill(std::begin(TvInset), std::end(TvInset), uint16_t{0});
    for (int y = 0; y < FrameRowCount; ++y) {
        for (int x = 0; x < FrameRowPixels; ++x) {
            // e is the texture step per frame pixel: 0.625 at the top left corner, rising to about
            // 1 at the middle, so the picture is magnified most at the edges.
            const double e =
                ((std::sin(ShowPi * y * 0.005) + 1) * (std::sin(ShowPi * x * 0.003125) + 1)) *
                    0.125 +
                0.5;
            // Scaling is about texture coordinate 128, which stays fixed for every e. Pixel (0, 0)
            // gives u = v = 0.375 * 128 = 48 and the entry 12336. Pixel (319, 100) gives u = 271,
            // which wraps to 15.
            const uint32_t u = LowByte(static_cast<int32_t>(x * e + (1 - e) * 128));
            const uint32_t v = LowByte(static_cast<int32_t>((1 - e) * 128 + e * y));
            BulgeMap[y * FrameRowPixels + x] = u + 256 * v;
        }
    }
    BuildDotShapes();
}

void LoadPartFour() {
    LoadPixels<BulgeTextureMember>(BulgeTexture);
    BuildBallSprites();
    LoadPicture(TvMember, &TvPicture);
}

// ---- 3. per-pass steps --------------------------------------------------

void WaveStep() {
    // The byte wraps after 256 passes, a whole number of periods of both waves below, so the
    // movement has no jump there.
    ++WavePhase;
    const double t = WavePhase;
    // Sums outside 0..255 wrap around the texture: WavePhase 32 gives 128 + 181 = 309, stored as
    // 53.
    BulgeU = LowByte(
        static_cast<int32_t>(128 * std::sin(t * ShowPi / 64) + 256 * std::cos(t * ShowPi / 128)));
    BulgeV = LowByte(
        static_cast<int32_t>(128 * std::cos(t * ShowPi / 128) + 128 * std::sin(t * ShowPi / 64)));
}

void StepTvY(uint32_t position, uint32_t row) {
    if (position == 12) {
        // Rows 0 to 8 hold 200, then the set rises one line per row to 145 at row 63. Position 13
        // leaves TvY alone, and position 14 starts from 145 and is back at 200 by row 55. The
        // signed type keeps 208 - row from wrapping.
        TvY = static_cast<int32_t>(std::min<int64_t>(208 - int64_t{row}, 200));
    } else if (position == 14) {
        TvY = static_cast<int32_t>(std::min<int64_t>(int64_t{row} + 145, 200));
    }
}

// ---- 4. layers ----------------------------------------------------------

void DrawBulgeBackground() {
    DrawTextureMap(Second(), BulgeTexture, BulgeMap, BulgeU, BulgeV);
}

void DrawTelevision() {
    // Subtracting the screen's offset within the picture puts the television's screen exactly over
    // the inset at (TvX, TvY).
    BlitKeyed(Second(), TvPicture, TvX - TvScreenLeft, TvY - TvScreenTop);
}

void DrawBallCloud(int32_t base) {
    const auto b = static_cast<uint8_t>(static_cast<int32_t>(127.5 * (1 + CosTableF[SpinPhase])));
    // 2 * SpinPhase is computed as an int and can reach 510, so the mask is needed: 200 gives 400,
    // masked to 144.
    DotDistance = static_cast<int32_t>(base + 200 * SinTableF[(2 * SpinPhase) & 255]);
    RotateDots(SpinPhase, b, SpinPhase);
    DrawDots(Second(), SpinPhase);
}

void DrawTvInset() {
    uint16_t* frame = Second();
    for (int r = 0; r < TvInsetHeight - 2; ++r) {
        for (int c = 0; c < TvInsetWidth - 2; ++c) {
            // Every fourth pixel of every fourth row is gathered in TvInset before anything is
            // pasted, because source and destination are the same frame. The frame must already
            // hold the background and the cloud, but not yet the television.
            TvInset[(1 + r) * TvInsetWidth + 1 + c] = frame[(4 * r) * FrameRowPixels + 4 * c];
        }
    }
    for (int r = 0; r < TvInsetHeight; ++r) {
        const int32_t y = TvY + r;
        // Rows outside the frame are skipped. Columns are not clipped, so TvX + TvInsetWidth must
        // not exceed FrameRowPixels.
        if (y >= 0 && y < FrameRowCount) {
            std::memcpy(frame + y * FrameRowPixels + TvX, TvInset + r * TvInsetWidth,
                        TvInsetWidth * sizeof(uint16_t));
        }
    }
}

// ---- 5. RunPartFour -----------------------------------------------------

namespace {

void PresentSecond() {
    PresentFrame(SurfaceAddress, SecondFrameBuffer);
    // Phase 4 learns of a new position only here, so its loop cannot end before a frame has been
    // presented.
    GetMusicStatus();
}

} // namespace

void RunPartFour() {
    ResetPacing();

    // Phase 1: part three's tunnel cross-fades into the lens picture.
    for (uint32_t k = 0; k < 64; ++k) {
        WaveStep();
        TunnelU += 2;
        TunnelV += 2;
        if (FrameService() == 1) {
            auto* frame = static_cast<uint16_t*>(FrameBuffer);
            // The tunnel goes into FrameBuffer and the lens picture into the second buffer, since
            // the cross-fade needs both complete. Part three's texture and tables must still be in
            // place.
            DrawTextureMap(frame, TunnelTexture, TunnelMap, TunnelU, TunnelV);
            ShadeFrame(frame, TunnelShade);
            DrawBulgeBackground();
            DrawTelevision();
            // The weight runs from 0, all tunnel, to 31, almost all lens picture.
            CrossFade(Second(), frame, k >> 1);
            PresentSecond();
        }
    }

    // Phase 2: the lens picture alone until position 10.
    GetMusicStatus();
    while (MusicStatus.position < 10) {
        WaveStep();
        if (FrameService() == 1) {
            DrawBulgeBackground();
            DrawTelevision();
            PresentSecond();
        }
    }

    // Phase 3: the cloud flies in from far away.
    for (int32_t k = 0; k < 64; ++k) {
        WaveStep();
        ++SpinPhase;
        if (FrameService() == 1) {
            DrawBulgeBackground();
            // The base falls from 1024 to 520 in steps of 8, and phase 4 carries on with the next
            // value, 512.
            DrawBallCloud(1024 - 8 * k);
            DrawTelevision();
            PresentSecond();
        }
    }

    // Phase 4: morphs, the picture-in-picture, the fade; ends on the status
    // of the last presented pass.
    while (MusicStatus.position < 16) {
        // PresentSecond refreshes MusicStatus, so these copies keep the whole pass on one reading.
        const uint32_t position = MusicStatus.position;
        const uint32_t row = MusicStatus.row;
        WaveStep();
        ++SpinPhase;
        // The target is chosen before MorphDots so that a new position takes effect in the same
        // pass.
        SetDotTarget(position);
        StepTvY(position, row);
        MorphDots();
        if (FrameService() == 1) {
            DrawBulgeBackground();
            DrawBallCloud(512);
            if (position >= 12 && position <= 14) {
                DrawTvInset();
            }
            DrawTelevision();
            if (position == 15) {
                // Halving the row spreads the fade over the pattern: row 0 gives 32 and row 63
                // gives 1.
                FadeFrame(Second(), ClampWeight(32 - int64_t{row >> 1}));
            }
            PresentSecond();
        }
    }
}
