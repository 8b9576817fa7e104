// The three full screens: the title (faded in and out from black), the
// surreal plain that the greetings stand on (half-weight lettering at the
// top, middle and lower middle, so those bands stay calm), and the end
// screen (the final hourglass cross-fades into its twin here, all sand run).
#include "tools/assets/figures.h"
#include "tools/assets/pictures.h"

namespace assets {

namespace {

constexpr int W = 320, H = 200;

Rgba Glow(float x, float y, float cx, float cy, float r, Rgba c, float k) {
    float d = Length(x - cx, y - cy) / r;
    return Scale(c, k * std::exp(-d * d));
}

} // namespace

std::vector<uint16_t> DrawTitleScreen(const DataMember&, Typesetter& type) {
    Hourglass glass{24, 20, 78, 162, 0.38f, true, 11};
    LetterStyle big = Gold(2.4f);
    big.bevel = 2.5f;
    Lettering title = FitText(type, Font::SerifBold, "SANDGLASS", 6, 114, 52, 196, 46, 1.05f);
    LetterStyle small = NightGlass(1.6f);
    Lettering by = FitText(type, Font::SerifBoldItalic, "by Brasswick", 2, 160, 112, 120, 20, 1.0f);
    // The smooth ground is shaded once per pixel, the figures with 3 x 3 samples.
    Canvas c = Render(W, H, 1, [&](float x, float y) {
        Rgba sky = ShadeSky(x, y, 168, 3);
        sky = Add(sky, Glow(x, y, 63, 100, 70, Hex(0x3a5cc0), 0.45f));
        sky = Add(sky, Glow(x, y, 212, 78, 110, Hex(0x402070), 0.35f));
        Rgba far = ShadeDunes(x, y, 150, 5);
        far = Mix(far, Hex(0x6a5a8a), 0.45f);
        Rgba px = Over(far, sky);
        return Over(ShadeDunes(x, y, 172, 9), px);
    });
    Composite(c,
              Render(W, H, 3,
                     [&](float x, float y) {
                         // A brass rule between the title and the byline, tapering at its ends.
                         float half = 92 * (1 - std::pow(std::fabs(x - 212) / 92, 4.0f));
                         Rgba rule = theme::BrassLight;
                         rule.a = std::fabs(x - 212) < 92
                                      ? 0.8f * Fill(BoxSd(x - 212, y - 105, half, 0.7f))
                                      : 0;
                         Rgba px = Over(ShadeLetters(title, x, y, big), rule);
                         px = Over(ShadeLetters(by, x, y, small), px);
                         return Over(ShadeHourglass(glass, x, y), px);
                     }),
              0, 0);
    return ToPixels(c, false);
}

namespace {

// A clock face in the sky whose lower rim runs down in drips.
Rgba MeltingClock(float x, float y) {
    const float cx = 246, cy = 40, r = 27;
    float dx = x - cx, dy = y - cy;
    float a = std::atan2(dy, dx);
    float below = std::max(0.0f, std::sin(a)); // 1 straight down
    float drip = below * below * (10 + 9 * std::sin(a * 9 + 1) + 6 * std::sin(a * 23));
    float rr = Length(dx * 1.08f, dy);
    float d = rr - (r + std::max(0.0f, drip));
    if (d > 2) {
        return {0, 0, 0, 0};
    }
    if (d > 0) {
        return {0.05f, 0.03f, 0.02f, Fill(d - 1.2f)};
    }
    if (d > -3.5f) {
        return Mix(theme::BrassLight, theme::BrassDark,
                   Clamp01((d + 3.5f) / 3.5f * 0.8f + 0.2f * dy / r));
    }
    Rgba face = Mix(theme::Cream, Hex(0xd9b27a), Clamp01(dy / (r * 2) + 0.3f));
    if (rr < r - 4) {
        float tick = std::fabs(std::remainder(a, float(2 * Pi) / 12.0f)) * rr;
        if (rr > r - 9 && tick < 0.8f) {
            return Hex(0x3a2210);
        }
        float hh = CapsuleSd(dx, dy, 0, 0, -14, -10, 1.6f, 0.8f);
        float mh = CapsuleSd(dx, dy, 0, 0, 6, 22, 1.2f, 0.6f); // the minute hand sags
        if (std::min(hh, mh) < 0) {
            return Hex(0x2a180c);
        }
    }
    return face;
}

Rgba FloatingSphere(float x, float y, float cx, float cy, float r) {
    float dx = (x - cx) / r, dy = (y - cy) / r;
    float rr = dx * dx + dy * dy;
    if (rr > 1.03f) {
        return {0, 0, 0, 0};
    }
    float z = std::sqrt(std::max(0.0f, 1 - rr));
    float light = Clamp01(-0.5f * dx - 0.6f * dy + 0.62f * z);
    float fres = std::pow(1 - z, 2.0f);
    Rgba c = Mix(Hex(0x0a1850), Hex(0x5c9cf0), light * 0.8f);
    c = Add(c, theme::Amber, 0.9f * fres * Clamp01(dy + 0.3f)); // the glowing horizon inside it
    float gleam = std::pow(Clamp01(1 - Length(dx + 0.38f, dy + 0.42f) * 2.2f), 2.0f);
    c = Add(c, Hex(0xffffff), gleam);
    c.a = Fill((std::sqrt(rr) - 1) * r, 1.0f);
    return c;
}

} // namespace

std::vector<uint16_t> DrawWeirdScreen(const DataMember&) {
    const float horizon = 104;
    Hourglass tower{278, 92, 36, 84, 0.6f, true, 21};
    struct Sphere {
        float x, y, r, floorX, floorY;
    };
    const Sphere spheres[] = {{48, 62, 24, 70, 156},
                              {296, 28, 8, 300, 116},
                              {22, 150, 7, 36, 186},
                              {238, 124, 6, 248, 150}};
    Canvas c = Render(W, H, 2, [&](float x, float y) {
        if (y < horizon) {
            return ShadeSky(x, y, horizon, 23);
        }
        // A checkerboard plain of sand and blue glass running to the horizon.
        float dy = y - horizon + 0.35f;
        float z = 60.0f / dy;
        float wx = (x - 160) * z / 70.0f;
        float wz = z * 1.6f;
        bool odd = (int(std::floor(wx)) + int(std::floor(wz))) & 1;
        float fade = Clamp01(dy / 26.0f);
        Rgba sand = Mix(theme::SandDark, theme::Sand, 0.5f + 0.5f * Noise(wx, wz, 64, 5));
        Rgba blue = Mix(Hex(0x0c1a58), Hex(0x2a56b0), 0.5f + 0.4f * Noise(wx * 2, wz * 2, 64, 7));
        Rgba px = Mix(Hex(0xd88a50), odd ? sand : blue, fade * 0.85f + 0.15f * Clamp01(dy / 96.0f));
        // Soft shadows of the floating spheres and a long one from the hourglass.
        for (const Sphere& s : spheres) {
            float sd = Length((x - s.floorX) / (s.r * 2.0f), (y - s.floorY) / (s.r * 0.3f));
            px = Scale(px, 1 - 0.5f * SmoothStep(1.0f, 0.3f, sd));
        }
        float ts = Length((x - 236) / 52.0f, (y - 175.5f) / 3.2f);
        px = Scale(px, 1 - 0.45f * SmoothStep(1.0f, 0.4f, ts) * Clamp01((300 - x) / 30.0f));
        return px;
    });
    Composite(c,
              Render(W, H, 3,
                     [&](float x, float y) {
                         Rgba px = MeltingClock(x, y);
                         for (const Sphere& s : spheres) {
                             px = Over(FloatingSphere(x, y, s.x, s.y, s.r), px);
                         }
                         return Over(ShadeHourglass(tower, x, y), px);
                     }),
              0, 0);
    return ToPixels(c, false);
}

std::vector<uint16_t> DrawEndScreen(const DataMember&, Typesetter& type) {
    // Same place and size as the final sprite, which the show centres at (160, 100).
    Hourglass glass{118, 31.5f, 84, 137, 1.0f, false, 31};
    LetterStyle gold = Gold(2.2f);
    gold.bevel = 2.2f;
    Lettering the = FitText(type, Font::SerifBold, "THE", 4, 18, 80, 88, 38, 1.0f);
    Lettering end = FitText(type, Font::SerifBold, "END", 4, 214, 80, 88, 38, 1.0f);
    LetterStyle small = NightGlass(1.2f);
    small.bevel = 0;
    Lettering credit =
        FitText(type, Font::SansBold, "Sandglass  by  Brasswick", 8, 86, 181, 148, 11, 1.0f);
    Canvas c = Render(W, H, 1, [&](float x, float y) {
        Rgba px = ShadeSky(x, y, 170, 41);
        px = Add(px, Glow(x, y, 160, 100, 80, Hex(0x2a4ab0), 0.5f));
        px = Over(Mix(ShadeDunes(x, y, 158, 43), Hex(0x50507a), 0.4f), px);
        return Over(ShadeDunes(x, y, 174, 47), px);
    });
    Composite(c,
              Render(W, H, 3,
                     [&](float x, float y) {
                         Rgba px = ShadeLetters(the, x, y, gold);
                         px = Over(ShadeLetters(end, x, y, gold), px);
                         px = Over(ShadeLetters(credit, x, y, small), px);
                         return Over(ShadeHourglass(glass, x, y), px);
                     }),
              0, 0);
    return ToPixels(c, false);
}

} // namespace assets
