// The four 256 x 256 textures. Each one tiles in both directions (every term
// repeats with a period that divides 256), since the effects scroll them with
// wrap-around. In the tunnel and polar maps the columns run along the depth
// or radius and the rows around the angle.
#include "tools/assets/pictures.h"

namespace assets {

namespace {

constexpr float TwoPi = float(2 * Pi);

// Wraps a difference into -128..128, the nearest copy on a 256-torus.
float Torus(float d) {
    d = std::fmod(d + 128.0f, 256.0f);
    return (d < 0 ? d + 256.0f : d) - 128.0f;
}

Rgba Brass(float t) {
    return Ramp({theme::BrassDark, theme::Brass, theme::BrassLight, theme::Cream}, t);
}

// Warped tunnel: a brass lattice holding panes of blue glass, some amber.
Rgba LatticeTexel(float x, float y) {
    float cx = std::fmod(x, 32.0f) - 16, cy = std::fmod(y, 32.0f) - 16;
    uint32_t cell = uint32_t(int(x / 32) & 7) + 8u * uint32_t(int(y / 32) & 7);
    float pane = BoxSd(cx, cy, 11.5f, 11.5f, 4.5f);
    float grain = Fbm(x / 4.0f, y / 64.0f, 64, 2, 5) * 0.5f + Fbm(x / 16, y / 16, 16, 3, 9) * 0.5f;
    // Rivets where four frames meet.
    float rx = 16 - std::fabs(cx), ry = 16 - std::fabs(cy);
    float rivet = Length(rx, ry);
    if (rivet < 3.2f) {
        float k = rivet / 3.2f;
        float lit = 0.75f + 0.35f * ((rx * (cx > 0 ? 1 : -1)) + (ry * (cy > 0 ? 1 : -1))) / 3.2f;
        return Brass(lit * (1 - 0.5f * k * k) + 0.1f * grain);
    }
    if (pane > 0) {
        // The frame: a raised moulding lit from the upper left.
        float e = 0.5f;
        float gx = BoxSd(cx + e, cy, 11.5f, 11.5f, 4.5f) - BoxSd(cx - e, cy, 11.5f, 11.5f, 4.5f);
        float gy = BoxSd(cx, cy + e, 11.5f, 11.5f, 4.5f) - BoxSd(cx, cy - e, 11.5f, 11.5f, 4.5f);
        float ridge = std::sin(Clamp01(pane / 4.5f) * float(Pi));
        float facing = -(gx + gy) * 0.7f * std::cos(Clamp01(pane / 4.5f) * float(Pi));
        float lit = 0.42f + 0.25f * ridge + 0.35f * facing + 0.12f * grain;
        if (pane < 0.9f) {
            lit -= 0.35f; // the dark seam where the glass sits
        }
        return Brass(lit);
    }
    bool amber = Hash(cell, 0, 77) % 5 == 0;
    float swirl = Fbm(x / 16.0f, y / 16.0f, 16, 4, 31 + (amber ? 1 : 0));
    float depth = Clamp01(-pane / 11.5f);
    Rgba deep = amber ? Hex(0x5a1e04) : Hex(0x0a1648);
    Rgba light = amber ? Hex(0xffa13a) : Hex(0x3f78d8);
    Rgba c = Mix(light, deep, 0.35f + 0.45f * depth + 0.25f * swirl);
    // A diagonal glint across the upper left of each pane, as on curved glass.
    float glint = std::exp(-std::pow((cx + cy + 9.0f) / 2.4f, 2.0f)) *
                  SmoothStep(11.5f, 4.0f, Length(cx + 4, cy + 4));
    c = Add(c, theme::Cream, 0.5f * glint);
    return c;
}

// Shaded tunnel: sandstone courses (around the angle) between brass ribs
// (rings along the depth), with an amber lamp on every rib now and then.
Rgba TunnelTexel(float x, float y) {
    float ribU = std::fmod(x, 64.0f);
    float rib = std::fabs(ribU - 6.0f);
    if (rib < 6.0f) {
        float across = (ribU - 6.0f) / 6.0f;
        float lampV = Torus(y - 32.0f - 64.0f * std::floor(y / 64.0f));
        float lamp = Length(ribU - 6.0f, lampV);
        if (lamp < 5.0f) {
            float k = lamp / 5.0f;
            return Add(Mix(Hex(0xfff0b0), theme::Amber, k * k), Hex(0x7a2a00), -0.3f * k);
        }
        float rivetV = std::fmod(y, 16.0f) - 8.0f;
        float rivet = Length(ribU - 6.0f, rivetV);
        float lit =
            0.62f - 0.38f * across + 0.25f * std::exp(-std::pow((across + 0.45f) / 0.3f, 2.0f));
        if (rivet < 2.0f) {
            lit += 0.3f * (1 - rivet / 2.0f) - 0.2f * (rivetV / 2.0f);
        }
        lit += 0.06f * Fbm(x / 4, y / 32, 64, 2, 3);
        return Brass(lit);
    }
    // Halo of the lamps on the nearby stone.
    float lampV = Torus(y - 32.0f - 64.0f * std::floor(y / 64.0f));
    float toRib = ribU - 6.0f > 32.0f ? ribU - 70.0f : ribU - 6.0f;
    float halo = std::exp(-(toRib * toRib + lampV * lampV) / 180.0f);
    float courseF = y / 16.0f;
    int course = int(courseF);
    float offset = (course & 1) ? 16.0f : 0.0f;
    float bu = std::fmod(x + offset, 32.0f), bv = y - float(course) * 16.0f;
    int brick = int((x + offset) / 32.0f) & 7;
    float mortar = std::min(std::min(bu, 32 - bu), std::min(bv, 16 - bv));
    // Blue glazed tiles, each a little different, set in sandy mortar.
    float tone = 0.5f + 0.2f * (HashUnit(uint32_t(brick), uint32_t(course & 15), 41) - 0.5f);
    tone += 0.16f * Fbm(x / 16, y / 16, 16, 4, 43);
    tone += 0.04f * (HashUnit(uint32_t(int(x)), uint32_t(int(y)), 45) - 0.5f);
    // Upper edges of the tiles catch the light, lower ones fall in shadow.
    tone += 0.2f * std::exp(-bv / 1.5f) - 0.15f * std::exp(-(16 - bv) / 1.5f);
    Rgba c = Ramp({Hex(0x050a26), Hex(0x12286e), Hex(0x2f5cb8), Hex(0x9cc8ff)}, tone);
    if (mortar < 1.4f) {
        c = Mix(Ramp({theme::SandDark, theme::Sand}, 0.4f + 0.3f * tone), c, mortar / 1.4f * 0.7f);
    }
    return Add(c, theme::Amber, 0.5f * halo);
}

// Gear outline: distance (negative inside) for a gear of radius r with n teeth.
float GearSd(float dx, float dy, float r, int n, float teeth) {
    float a = std::atan2(dy, dx);
    float tooth = SmoothStep(-0.3f, 0.3f, std::sin(a * float(n)));
    return Length(dx, dy) - (r + teeth * tooth);
}

// Lens background: a clock dial and gears of brass on a starry night.
Rgba ClockworkTexel(float x, float y) {
    // Night with a nebula and stars.
    float neb = Fbm(x / 64.0f, y / 64.0f, 4, 5, 61);
    Rgba c = Mix(Hex(0x060a24), Hex(0x1a2d78), Clamp01(0.45f + 0.55f * neb));
    c = Add(c, Hex(0x40206a), 0.5f * std::max(0.0f, Fbm(x / 32.0f, y / 32.0f, 8, 4, 63)));
    uint32_t ix = uint32_t(int(x)) & 255, iy = uint32_t(int(y)) & 255;
    float h = HashUnit(ix, iy, 65);
    if (h > 0.992f) {
        c = Add(c, theme::Cream, 0.5f + 60.0f * (h - 0.992f));
    }
    // Gears at the corners (one gear across the wrap) and at the edge middles.
    struct Gear {
        float x, y, r;
        int teeth;
        float turn;
    };
    static const Gear gears[] = {
        {0, 0, 34, 14, 0.1f}, {128, 0, 19, 9, 0.3f}, {0, 128, 19, 9, 0.2f}};
    for (const Gear& g : gears) {
        float dx = Torus(x - g.x), dy = Torus(y - g.y);
        float d = GearSd(dx, dy, g.r, g.teeth, 4.0f);
        float rr = Length(dx, dy);
        if (d < 0) {
            float a = std::atan2(dy, dx) + g.turn;
            bool spokeGap =
                rr > g.r * 0.32f && rr < g.r * 0.78f && std::fabs(std::sin(a * 2.5f)) > 0.45f;
            if (spokeGap) {
                break; // the night shows between the spokes
            }
            float lit = 0.45f + 0.3f * (-(dx + dy) / (rr + 1e-3f)) * 0.5f + 0.2f * (d > -1.5f);
            if (rr < g.r * 0.18f) {
                lit = 0.85f - rr / (g.r * 0.18f) * 0.4f;
            }
            c = Brass(lit + 0.06f * Fbm(x / 8, y / 8, 32, 2, 67));
            break;
        }
        if (d < 1.2f) {
            c = Mix(c, Hex(0x05040c), 0.8f);
        }
    }
    // The dial in the middle: a ring with sixty ticks and two hands.
    float dx = x - 128, dy = y - 128;
    float rr = Length(dx, dy), a = std::atan2(dy, dx);
    if (rr > 74 && rr < 90) {
        float band = (rr - 74) / 16.0f;
        float lit = 0.5f + 0.35f * std::cos(band * float(Pi) * 2 - 1.5f) - 0.2f * (dy / rr);
        c = Brass(lit);
        if (rr > 77 && rr < 87) {
            float tick = std::fabs(std::remainder(a, TwoPi / 60.0f)) * rr;
            float big = std::fabs(std::remainder(a, TwoPi / 12.0f)) * rr;
            if (tick < 0.7f || (big < 1.6f)) {
                c = Hex(0x2a1606);
            }
        }
    } else if (rr <= 74) {
        float glow = SmoothStep(74, 30, rr);
        c = Add(c, Hex(0x2040a0), 0.25f * glow);
        // Hands at ten past ten, with a jewel at the hub.
        auto hand = [&](float ang, float len, float wid) {
            float hx = std::cos(ang), hy = std::sin(ang);
            return CapsuleSd(dx, dy, 0, 0, hx * len, hy * len, wid, wid * 0.4f);
        };
        float dh = std::min(hand(-float(Pi) * 0.83f, 46, 3.2f), hand(-float(Pi) * 0.17f, 64, 2.2f));
        if (dh < 0) {
            c = Brass(0.7f - 0.2f * (dy / 64.0f));
        } else if (dh < 1.2f) {
            c = Mix(c, Hex(0x05040c), 0.7f);
        }
        if (rr < 6) {
            c = Mix(Hex(0xffd080), theme::Amber, rr / 6.0f);
        }
    }
    return c;
}

// Polar rings: dune ripples of sand and blue glass, swept into spiral arms.
Rgba RingsTexel(float x, float y) {
    float u = x / 256.0f, v = y / 256.0f;
    float warp = 0.9f * Fbm(x / 32.0f, y / 32.0f, 8, 4, 81);
    float rings = std::sin(TwoPi * (4 * u) + 0.9f * std::sin(TwoPi * 3 * v) + warp);
    float arms = std::sin(TwoPi * (2 * u + 5 * v) + 0.7f * warp);
    float t = 0.5f + 0.5f * rings;
    Rgba c = Ramp({Hex(0x081038), Hex(0x1d3c94), Hex(0x6a4a3a), theme::Sand, Hex(0xfff0c0)},
                  SmoothStep(0.05f, 0.95f, t));
    c = Scale(c, 0.8f + 0.25f * arms);
    float grain = HashUnit(uint32_t(int(x)) & 255, uint32_t(int(y)) & 255, 83);
    if (t > 0.55f && grain > 0.96f) {
        c = Add(c, theme::Cream, 0.4f);
    }
    // Fine ripples on the sand.
    c = Add(c, theme::SandDark, 0.12f * t * std::sin(TwoPi * 32 * u + 2 * warp));
    return c;
}

// The texture of `texel`, opaque, at the member's size.
std::vector<uint16_t> DrawTexture(const DataMember& m, Rgba (*texel)(float, float)) {
    Canvas c = Render(m.width, m.height, 2, [&](float x, float y) {
        Rgba t = texel(x, y);
        t.a = 1;
        return t;
    });
    return ToPixels(c, false);
}

} // namespace

std::vector<uint16_t> DrawLatticeTexture(const DataMember& m) {
    return DrawTexture(m, LatticeTexel);
}

std::vector<uint16_t> DrawTunnelTexture(const DataMember& m) {
    return DrawTexture(m, TunnelTexel);
}

std::vector<uint16_t> DrawClockworkTexture(const DataMember& m) {
    return DrawTexture(m, ClockworkTexel);
}

std::vector<uint16_t> DrawRingsTexture(const DataMember& m) {
    return DrawTexture(m, RingsTexel);
}

} // namespace assets
