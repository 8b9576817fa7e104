// Part three: the shaded tunnel.
#include "demo/part3.h"

#include <cmath>

#include "demo/loaders.h"
#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/music.h"
#include "framework/present.h"
#include "toolkit/pixel.h"
#include "toolkit/sprites.h"

// Draws a tunnel by looking up, for each frame pixel, a texture coordinate in TunnelMap and a
// brightness in TunnelShade. PartThreeTables and LoadPartThree must run before the first frame.
// RunPartThree then moves the offsets and the sprite on every pass, but draws only when
// FrameService returns 1.
uint16_t TunnelTexture[TexturePixels];
Picture TunnelSprite;
uint32_t TunnelMap[FramePixelCount];
uint8_t TunnelShade[FramePixelCount];
uint8_t TunnelU = 0;
uint8_t TunnelV = 0;
float TunnelZoom = 1.0f;

uint8_t SpotWeight(int x, int y) {
    constexpr double k = 0.005555555555555555; // 1 / 180
    const double d = std::sqrt((x * k) * (x * k) + (y * k) * (y * k));
    float f = static_cast<float>(1 - d);
    // Beyond radius 180 f is negative. Without this clamp the corner at (-160, -100) would give
    // -1, which becomes 255 as a byte.
    if (f < 0) {
        f = 0;
    }
    return static_cast<uint8_t>(static_cast<int32_t>(31 * f));
}

void PartThreeTables() {
    for (int row = 0; row < FrameRowCount; ++row) {
        for (int column = 0; column < FrameRowPixels; ++column) {
            const int x = column - 160;
            const int y = row - 100;
            const int index = row * FrameRowPixels + column;
            uint32_t u = 0;
            uint32_t v = 0;
            // The centre pixel has r = 0 and would divide by zero, so its entry stays 0.
            if (x != 0 || y != 0) {
                const double r = std::sqrt(double(x * x + y * y));
                // Depth grows as the radius shrinks: r = 100 gives 40, while r = 1 gives 4000,
                // which wraps to 160.
                u = LowByte(static_cast<int32_t>(4000.0 / r));
                v = LowByte(static_cast<int32_t>(std::atan2(double(x), double(y)) * AngleSteps));
            }
            TunnelMap[index] = u + 256 * v;
            TunnelShade[index] = static_cast<uint8_t>(31 - SpotWeight(x, y));
        }
    }
}

void LoadPartThree() {
    LoadPixels<TunnelTextureMember>(TunnelTexture);
    LoadPicture(TunnelSpriteMember, &TunnelSprite);
}

void StepPartThree() {
    TunnelU += 2;
    TunnelV += 2;
    // The test holds while the zoom is below 10, which takes about 462 passes from 1. Meanwhile
    // the sprite's centre climbs from about y = 190 to 99.
    if (200 - TunnelZoom * 10 > 100) {
        TunnelZoom = static_cast<float>(TunnelZoom * 1.005);
    }
}

void DrawPartThree() {
    auto* frame = static_cast<uint16_t*>(FrameBuffer);
    DrawTextureMap(frame, TunnelTexture, TunnelMap, TunnelU, TunnelV);
    DrawRotatedSprite(frame, TunnelSprite, 160, static_cast<int32_t>(200 - TunnelZoom * 10), 128,
                      TunnelZoom);
    // Shading comes last so that the sprite darkens together with the tunnel.
    ShadeFrame(frame, TunnelShade);
}

void RunPartThree() {
    ResetPacing();
    for (;;) {
        GetMusicStatus();
        StepPartThree();
        if (FrameService() == 1) {
            DrawPartThree();
            PresentFrame(SurfaceAddress, FrameBuffer);
        }
        if (MusicStatus.position >= 9) {
            return;
        }
    }
}
