// The drawn sprites: the lizard that crawls into the tunnel (stored turned
// half a turn, since the show draws it upside down), the ball of the cloud,
// the television whose screen stays key colour for the inset, and the final
// hourglass with its falling sand.
#include "tools/assets/figures.h"
#include "tools/assets/pictures.h"

#include <cstddef>

namespace assets {

namespace {

const Rgba Outline = Hex(0x140a04);

// ---- lizard ------------------------------------------------------------------

struct Limb {
    float x0, y0, x1, y1, x2, y2; // shoulder, elbow, foot
    float toeAngle;               // direction the toes fan around, radians
};

float LizardSd(float x, float y) {
    float d = std::sqrt(std::pow((x - 42.5f) / 10.5f, 2.0f) + std::pow((y - 20) / 14.0f, 2.0f));
    float head = (d - 1) * 10.5f;
    float neck = CapsuleSd(x, y, 42.5f, 26, 42.5f, 36, 7.5f, 8.5f);
    float bd = std::sqrt(std::pow((x - 42.5f) / 12.0f, 2.0f) + std::pow((y - 56) / 25.0f, 2.0f));
    float body = (bd - 1) * 12.0f;
    float s = SmoothMin(SmoothMin(head, neck, 3), body, 4);
    // The tail swings to one side and thins to a point.
    static const float tail[][3] = {{42.5f, 76, 8.5f}, {45, 92, 6.5f},  {44.5f, 106, 4.8f},
                                    {39, 120, 3.4f},   {32, 132, 2.2f}, {27, 141, 1.3f},
                                    {25.5f, 147, 0.6f}};
    for (size_t i = 0; i + 1 < sizeof tail / sizeof tail[0]; ++i) {
        float t = CapsuleSd(x, y, tail[i][0], tail[i][1], tail[i + 1][0], tail[i + 1][1],
                            tail[i][2], tail[i + 1][2]);
        s = SmoothMin(s, t, 2.5f);
    }
    static const Limb limbs[] = {
        {34, 40, 19, 33, 11, 21, -2.2f},
        {51, 40, 66, 33, 74, 21, -0.95f},
        {35, 71, 17, 78, 12, 95, 1.95f},
        {50, 71, 68, 78, 73, 95, 1.2f},
    };
    for (const Limb& l : limbs) {
        float upper = CapsuleSd(x, y, l.x0, l.y0, l.x1, l.y1, 4.2f, 3.0f);
        float lower = CapsuleSd(x, y, l.x1, l.y1, l.x2, l.y2, 3.0f, 2.2f);
        float leg = SmoothMin(upper, lower, 1.5f);
        if (Length(x - l.x2, y - l.y2) > 14) {
            s = SmoothMin(s, leg, 2.0f); // the toes are too far to matter
            continue;
        }
        for (int k = 0; k < 5; ++k) {
            float a = l.toeAngle + (float(k) - 2) * 0.42f;
            float tx = l.x2 + std::cos(a) * 6.5f, ty = l.y2 + std::sin(a) * 6.5f;
            float toe = CapsuleSd(x, y, l.x2, l.y2, tx, ty, 1.3f, 1.1f);
            toe = std::min(toe, CircleSd(x - tx, y - ty, 1.6f)); // sticky toe pads
            leg = SmoothMin(leg, toe, 0.8f);
        }
        s = SmoothMin(s, leg, 2.0f);
    }
    return s;
}

Rgba ShadeLizard(const SampledField& sd, float x, float y) {
    float d = sd(x, y);
    // A forked tongue flicks from the snout.
    float tongue = std::min(CapsuleSd(x, y, 42.5f, 7, 42.5f, 3.5f, 0.6f, 0.6f),
                            std::min(CapsuleSd(x, y, 42.5f, 3.8f, 40.6f, 1.6f, 0.5f, 0.4f),
                                     CapsuleSd(x, y, 42.5f, 3.8f, 44.4f, 1.6f, 0.5f, 0.4f)));
    if (tongue < 0 && d > -0.5f) {
        return Hex(0xd83040);
    }
    if (d >= 1.0f) {
        return {0, 0, 0, 0};
    }
    if (d >= 0) {
        return Outline;
    }
    const float e = 0.4f;
    float gx = sd(x + e, y) - sd(x - e, y), gy = sd(x, y + e) - sd(x, y - e);
    float len = Length(gx, gy) + 1e-5f;
    float rim = 1 - SmoothStep(0, 4.5f, -d);
    float facing = (-gx - gy) / (len * 1.4142f);
    float lit = 0.62f + 0.35f * facing * rim - 0.25f * rim * rim * (1 - facing);
    // Leopard blotches on the back, rings on the tail, fine scales everywhere.
    Cells blot = Worley(x / 7.0f, y / 7.0f, 64, 91);
    float spot = 1 - SmoothStep(0.18f, 0.34f, blot.f1);
    bool onTail = y > 82;
    if (onTail) {
        spot = std::max(spot * 0.5f, SmoothStep(0.2f, 0.6f, std::sin(y * 0.42f)) * 0.85f);
    }
    bool onHead = y < 30;
    if (onHead) {
        spot *= 0.5f;
    }
    Cells scale = Worley(x / 2.2f, y / 2.2f, 256, 93);
    float seam = SmoothStep(0.0f, 0.25f, scale.f2 - scale.f1);
    Rgba skin = Ramp({Hex(0x6a4010), theme::SandDark, theme::Sand, Hex(0xfff0b8)}, lit);
    Rgba dark = Ramp({Hex(0x1a0c04), Hex(0x4a2a10), Hex(0x7a4a1c)}, lit);
    Rgba c = Mix(skin, dark, spot * 0.85f);
    c = Scale(c, 0.85f + 0.15f * seam);
    // A pale stripe down the spine.
    float spine = std::exp(-std::pow((x - 42.5f) / 2.2f, 2.0f)) * (y > 30 && y < 80 ? 1.0f : 0.0f);
    c = Add(c, theme::Cream, 0.25f * spine);
    // Eyes: dark, with a golden ring and a glint.
    for (float ex : {34.0f, 51.0f}) {
        float de = Length(x - ex, y - 17);
        if (de < 3.4f) {
            if (de > 2.6f) {
                return theme::Amber;
            }
            if (Length(x - ex + 0.9f, y - 16.1f) < 0.9f) {
                return theme::Cream;
            }
            return Hex(0x080404);
        }
    }
    return c;
}

// ---- ball ------------------------------------------------------------------------

Rgba ShadeBall(float x, float y) {
    const float cx = 16, cy = 16, r = 14.6f;
    float dx = (x - cx) / r, dy = (y - cy) / r;
    float rr = Length(dx, dy);
    if (rr > 1.0f) {
        return {0, 0, 0, 0};
    }
    float z = std::sqrt(std::max(0.0f, 1 - rr * rr));
    float diffuse = Clamp01(-0.45f * dx - 0.55f * dy + 0.7f * z);
    Rgba c = Ramp({Hex(0x2a1204), theme::BrassDark, Hex(0xd07a1a), theme::BrassLight}, diffuse);
    // Sky reflected low in the glass, a hot highlight high on it.
    float fres = std::pow(1 - z, 2.5f);
    c = Add(c, Hex(0x3060d0), 0.9f * fres * Clamp01(dy + 0.4f));
    float gleam = std::pow(Clamp01(1 - Length(dx + 0.35f, dy + 0.4f) * 2.8f), 1.6f);
    c = Add(c, Hex(0xffffff), 0.95f * gleam);
    if (rr > 0.93f) {
        c = Mix(c, Outline, 0.7f);
    }
    return c;
}

// ---- television ---------------------------------------------------------------------

// One past the screen's last column and row.
constexpr int TvScreenRight = TvScreenLeft + TvScreenWidth;
constexpr int TvScreenBottom = TvScreenTop + TvScreenHeight;

Rgba ShadeTv(float x, float y) {
    // The screen itself is the inset's window and stays clear.
    if (x >= TvScreenLeft && x < TvScreenRight && y >= TvScreenTop && y < TvScreenBottom) {
        return {0, 0, 0, 0};
    }
    float cab = BoxSd(x - 51, y - 42, 48.5f, 29.5f, 5);
    float feet =
        std::min(BoxSd(x - 16, y - 72.5f, 5, 1.8f, 0.8f), BoxSd(x - 86, y - 72.5f, 5, 1.8f, 0.8f));
    // Antennas: a brass dome with two rods.
    float dome =
        std::sqrt(std::pow((x - 51) / 8.0f, 2.0f) + std::pow((y - 12.5f) / 4.5f, 2.0f)) - 1;
    dome *= 4.5f;
    float rods = std::min(CapsuleSd(x, y, 47, 10, 29, 3, 0.75f, 0.55f),
                          CapsuleSd(x, y, 55, 10, 75, 2.5f, 0.75f, 0.55f));
    float tips = std::min(CircleSd(x - 29, y - 3, 1.5f), CircleSd(x - 75, y - 2.5f, 1.5f));
    float ant = std::min(std::min(dome, rods), tips);
    float all = std::min(std::min(cab, feet), ant);
    if (all >= 0.9f) {
        return {0, 0, 0, 0};
    }
    if (all >= 0) {
        return Outline;
    }
    if (ant < 0 && cab > 0) {
        float lit = tips < 0 ? 0.95f : 0.55f - 0.3f * (y - 10) / 5.0f;
        return Ramp({theme::BrassDark, theme::Brass, theme::BrassLight, theme::Cream}, lit);
    }
    if (feet < 0 && cab > 0) {
        return Hex(0x2a1a10);
    }
    // The bezel: dark, bevelled, with a glint on its upper left.
    float bezel = BoxSd(x - 46.5f, y - 44.5f, 42.5f, 28.5f, 3);
    if (bezel < 0) {
        float inner = std::min(std::min(x - TvScreenLeft + 1, TvScreenRight - x),
                               std::min(y - TvScreenTop + 1, TvScreenBottom - y));
        float t = Clamp01(-inner / 3.0f);
        Rgba c = Mix(Hex(0x1a1c28), Hex(0x4a5068), t);
        if (y < TvScreenTop || x < TvScreenLeft) {
            c = Add(c, Hex(0x6a7090), 0.4f);
        }
        return c;
    }
    // Right panel: two brass knobs over a speaker grille.
    for (float ky : {30.0f, 44.0f}) {
        float dk = Length(x - 94.5f, y - ky);
        if (dk < 3.6f) {
            float lit = 0.75f - 0.12f * (x - 94.5f) - 0.12f * (y - ky);
            if (std::fabs((x - 94.5f) * 0.7f - (y - ky) * 0.7f) < 0.5f) {
                lit = 0.15f; // the pointer line
            }
            return Ramp({theme::BrassDark, theme::Brass, theme::BrassLight, theme::Cream},
                        lit / 1.0f);
        }
    }
    if (x > 91 && x < 98 && y > 52 && y < 67 && int(y) % 3 == 0) {
        return Hex(0x120a06);
    }
    // Walnut with grain, a brass trim along the top.
    float grain = Fbm(x / 18.0f, y / 1.6f, 64, 3, 101);
    float lit = 0.5f + 0.2f * grain - 0.004f * (y - 12);
    if (cab > -1.6f) {
        lit += (y < 40 ? 0.25f : -0.15f);
    }
    if (y < 15) {
        return Ramp({theme::BrassDark, theme::Brass, theme::BrassLight},
                    0.4f + 0.4f * (15 - y) / 3);
    }
    return Ramp({Hex(0x1e0e06), Hex(0x4a2612), Hex(0x7a4420), Hex(0xa86a3a)}, lit);
}

} // namespace

std::vector<uint16_t> DrawLizard(const DataMember& m) {
    const int w = m.width, h = m.height;
    SampledField shape(w, h, 2, LizardSd);
    Canvas upright = Render(w, h, 4, [&](float x, float y) { return ShadeLizard(shape, x, y); });
    std::vector<uint16_t> px = ToPixels(RotateHalfTurn(upright), true);
    FillEnclosedKey(px, w, h, To565(Outline, 0, 0));
    return px;
}

std::vector<uint16_t> DrawBall(const DataMember& m) {
    return ToPixels(Render(m.width, m.height, 4, ShadeBall), true);
}

std::vector<uint16_t> DrawTelevision(const DataMember& m) {
    const int w = m.width;
    std::vector<uint16_t> px = ToPixels(Render(w, m.height, 4, ShadeTv), true);
    // The inset is copied exactly over the screen, so the window is exact
    // whatever the edge sampling gave.
    for (int y = TvScreenTop; y < TvScreenTop + TvScreenHeight; ++y) {
        std::fill_n(px.begin() + std::ptrdiff_t(y) * w + TvScreenLeft, TvScreenWidth, KeyColour);
    }
    return px;
}

std::vector<uint16_t> DrawFinalHourglass(const DataMember& m) {
    const int w = m.width, h = m.height;
    Hourglass g{2, 2, float(w) - 4, float(h) - 4, 0.42f, true, 51};
    std::vector<uint16_t> px =
        ToPixels(Render(w, h, 4, [&](float x, float y) { return ShadeHourglass(g, x, y); }), true);
    // The pockets where a pillar's bead meets a cap are too small to see through.
    FillEnclosedKey(px, w, h, To565(Outline, 0, 0), 30);
    return px;
}

} // namespace assets
