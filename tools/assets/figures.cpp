// Shared figures: the hourglass, gilded letters, sky and dunes, hole filling.
#include "tools/assets/figures.h"

namespace assets {

namespace {

// Computes the colours of the shared figures point by point, and fills holes in finished sprites.
// The shading functions keep no state: each takes a position with its parameters and returns one
// colour, so a caller may sample points in any order. For solid figures they work from a signed
// distance in pixels, negative inside, which decides between clear, outline and body. FitText
// prepares a Lettering whose Distance supplies that value for letters, and ShadeLettersImpl turns
// it into a colour. FillEnclosedKey instead changes a 16-bit picture in place.
Rgba BrassTone(float t) {
    static const std::vector<Rgba> ramp = {theme::BrassDark, theme::Brass, theme::BrassLight,
                                           theme::Cream};
    return Ramp(ramp, t);
}

Rgba SandTone(float t) {
    static const std::vector<Rgba> ramp = {Hex(0x5c3a14), theme::SandDark, theme::Sand,
                                           Hex(0xffe7a8)};
    return Ramp(ramp, t);
}

// Half-width of the glass (in units of the figure's width) at a = |distance
// from the neck| / bulb height, 0 at the neck and 1 at a cap.
float GlassHalfWidth(float a) {
    const float bulb = 0.335f, neck = 0.035f;
    // The bulb is an ellipse centred at a = 0.63, where its half-width is the full 0.335; at the
    // cap, a = 1, it is still about 0.25. Below a = 0.07 e passes -1, and the max keeps the square
    // root from a negative argument, which leaves the neck alone to set the width.
    float e = (a - 0.63f) / 0.56f;
    float w = bulb * std::sqrt(std::max(0.0f, 1 - e * e));
    // A smooth maximum keeps the neck's shoulders round.
    float k = 0.04f;
    // h goes from 0 to 1 as w passes from k below the neck width to k above it. The extra term is
    // largest when the two are equal, adding k / 4 = 0.01.
    float h = Clamp01(0.5f + 0.5f * (w - neck) / k);
    return Mix(neck, w, h) + k * h * (1 - h);
}

} // namespace

// ---- hourglass ---------------------------------------------------------------

Rgba ShadeHourglass(const Hourglass& g, float px, float py) {
    const float u = (px - g.x) / g.w - 0.5f; // -0.5..0.5 across
    const float v = (py - g.y) / g.h;        // 0..1 down
    const float sx = g.w, sy = g.h;          // pixels per unit
    const float capH = 0.075f, postX = 0.405f, postR = 0.05f;
    // The outline is w / 60 wide but at least one pixel: 120 pixels across gives 2, a small icon
    // gives 1.
    const float edge = std::max(1.0f, g.w / 60.0f);

    // Caps: rounded brass plates.
    float dTop = BoxSd(u * sx, (v - capH / 2) * sy, 0.5f * sx, capH / 2 * sy, 0.3f * capH * sy);
    float dBot = BoxSd(u * sx, (v - 1 + capH / 2) * sy, 0.5f * sx, capH / 2 * sy, 0.3f * capH * sy);
    float dCap = std::min(dTop, dBot);
    // Posts: turned pillars with a bead near each end.
    float pv = (v - capH) / (1 - 2 * capH);
    float bead = 1 + 0.45f * (std::exp(-std::pow((pv - 0.06f) / 0.04f, 2.0f)) +
                              std::exp(-std::pow((pv - 0.94f) / 0.04f, 2.0f)));
    float pr = postR * bead;
    float dPost = (std::fabs(std::fabs(u) - postX) - pr) * sx;
    // Between the caps only; the large distance drops the posts out of the minimum below.
    if (v < capH || v > 1 - capH) {
        dPost = 1e3f;
    }
    // Glass.
    float s = (v - 0.5f) / (0.5f - capH);
    // s runs from -1 at the upper cap through 0 at the neck to 1 at the lower cap, so a folds both
    // bulbs onto one profile while the sign of s still tells them apart.
    float a = std::fabs(s);
    float gw = GlassHalfWidth(a);
    float dGlass = a > 1 ? 1e3f : (std::fabs(u) - gw) * sx;

    // The smallest distance is that of the union of the shapes: below 0 is inside one of them, 0
    // up to edge is the dark outline, and beyond that is clear.
    float dAll = std::min(std::min(dCap, dPost), dGlass);
    if (dAll >= edge) {
        return {0, 0, 0, 0};
    }
    if (dAll >= 0) {
        return Hex(0x120a06);
    }
    // Truncating to whole pixels gives samples within one pixel the same grain. The offset keeps
    // coordinates a little below zero from turning into huge unsigned numbers.
    uint32_t ix = uint32_t(int(px * 1.0f) + 4096), iy = uint32_t(int(py * 1.0f) + 4096);
    float grain = HashUnit(ix, iy, g.seed) - 0.5f;

    if (dCap < 0) {
        float cv = v < 0.5f ? v / capH : (v - (1 - capH)) / capH; // 0..1 inside the cap
        float band = 0.55f + 0.35f * std::cos(cv * float(Pi) * 1.6f - 0.6f);
        float gleam = 0.25f * std::exp(-std::pow((u + 0.2f) / 0.12f, 2.0f));
        float rim = dCap > -edge * 1.2f ? -0.25f : 0.0f;
        return BrassTone(band + gleam + rim + 0.05f * grain);
    }
    if (dPost < 0) {
        float across = (std::fabs(u) - postX) / pr; // -1..1 across the pillar
        // Mirrored for the left post, so that side is -1 at the left face of both posts. lit then
        // falls from about 0.95 there to 0.15 at the right face, with a highlight near side =
        // -0.4.
        float side = u < 0 ? -across : across;      // light from the left
        float lit = 0.55f - 0.4f * side + 0.3f * std::exp(-std::pow((side + 0.4f) / 0.25f, 2.0f));
        return BrassTone(lit + 0.04f * grain);
    }

    // Inside the glass: sand or the glass itself.
    float xr = std::fabs(u) / std::max(gw, 1e-4f); // 0 centre .. 1 wall
    float fallen = Clamp01(g.fallen);
    bool sand = false;
    if (s < 0) {
        // Sand reaches from the neck up to level: 0.88 when nothing has fallen, close to 0.08 just
        // before the end. At fallen = 1 the -1 makes the test below fail everywhere, so the bulb
        // is empty.
        float level = fallen >= 1 ? -1 : 0.08f + 0.8f * std::pow(1 - fallen, 0.8f);
        float dip = 0.11f * std::exp(-(u / 0.11f) * (u / 0.11f)); // the funnel over the neck
        sand = a < level - dip;
    } else {
        float peak = 0.78f * std::pow(fallen, 0.75f);
        // surface is the a at which the heap begins, measured from the neck. With all sand fallen
        // peak is 0.78, so the tip stands at 0.22 and the heap slopes down to about 0.88 at |u| =
        // 0.33.
        float surface = 1 - peak + 0.85f * peak * std::pow(std::fabs(u) / 0.33f, 0.9f); // a heap
        sand = fallen > 0 && a > surface;
        // The thread is 1.4% of the width to either side of the centre, with a floor of 0.7 pixels
        // so that it does not vanish in small pictures.
        if (!sand && g.stream && fallen < 1 && std::fabs(u) * sx < std::max(0.7f, 0.014f * sx)) {
            sand = true;
        }
    }
    // When the upper bulb is nearly empty, the dip of 0.11 exceeds the level of about 0.08 and
    // leaves no sand at the centre. This keeps the thread joined through the neck.
    if (a < 0.06f && g.stream && fallen < 1 && std::fabs(u) * sx < std::max(0.7f, 0.014f * sx)) {
        sand = true;
    }
    // Dividing by the half-width makes the highlight follow the curved wall, 55% of the way from
    // the centre to the left side.
    float streak = std::exp(-std::pow((u / std::max(gw, 1e-4f) + 0.55f) / 0.13f, 2.0f)) *
                   (0.7f + 0.3f * std::cos(s * 3.0f));
    float rimGlow = SmoothStep(0.7f, 1.0f, xr);
    if (sand) {
        float lit = 0.75f - 0.35f * (u / std::max(gw, 1e-4f)) - 0.25f * xr * xr;
        Rgba c = SandTone(lit + 0.12f * grain);
        c = Add(c, theme::Glass, 0.25f * streak);
        return c;
    }
    Rgba c = Mix(Hex(0x0b1640), Hex(0x2c5aa8), rimGlow * 0.8f + 0.1f);
    c = Add(c, Hex(0xdff3ff), 0.85f * streak);
    c = Add(c, theme::Amber, 0.12f * (1 - xr) * (s > 0 ? 1.0f : 0.4f));
    return c;
}

// ---- letters -----------------------------------------------------------------------

LetterStyle Gold(float outline) {
    // The defaults of LetterStyle are already the gold colours, so only the outline changes.
    LetterStyle s;
    s.outline = outline;
    return s;
}

LetterStyle NightGlass(float outline) {
    LetterStyle s;
    s.top = Hex(0xffffff);
    s.middle = Hex(0xb8e0ff);
    s.bottom = Hex(0x4a86e8);
    s.edge = theme::Night;
    s.outline = outline;
    return s;
}

Rgba ShadeLettersImpl(float d, float t, float gx, float gy, const LetterStyle& s) {
    if (d >= 0) {
        // The outline darkens outward so the letters lift off any background.
        Rgba e = Mix(Mix(s.edge, s.bottom, 0.3f), s.edge, Clamp01(d / std::max(s.outline, 0.5f)));
        e.a = Fill(d - s.outline);
        return e;
    }
    t = Clamp01(t);
    Rgba c = Ramp({s.top, s.middle, s.bottom, Mix(s.bottom, s.edge, 0.45f)}, t);
    // A bright horizon line, as on polished metal.
    c = Add(c, s.top, 0.35f * std::exp(-std::pow((t - 0.5f) / 0.06f, 2.0f)));
    float len = Length(gx, gy);
    // A zero gradient has no direction and would divide by zero. ShadeLetters also passes zeros
    // when it skips the bevel.
    if (s.bevel > 0 && len > 1e-5f) {
        // The distance grows outward and y grows downward, so dividing by the length times the
        // root of 2 gives 1 for an edge facing the upper left and -1 for the lower right. At the
        // very edge the colour is thus scaled by 1.45 or 0.55, fading to no change at bevel pixels
        // deep.
        float facing = (-gx - gy) / (len * 1.4142f); // outward normal towards the light
        float near = 1 - SmoothStep(0, s.bevel, -d);
        c = Scale(c, 1 + 0.45f * facing * near);
    }
    c.a = 1;
    return c;
}

float Lettering::Distance(float x, float y) const {
    float d = text.Distance(x, y);
    auto bar = [&](float from, float to, bool diamondLeft) {
        // A span under one pixel, such as the default empty one, yields a distance too large to
        // win the minimum, so no ornament is drawn.
        if (to - from < 1) {
            return 1e6f;
        }
        float mid = (from + to) / 2, half = (to - from) / 2;
        float b = BoxSd(x - mid, y - barY, half, barHalf, barHalf);
        // The diamond sits 2.5 half thicknesses inside the outer end, and its tips reach about 3.1
        // from its centre. With barHalf = 2 they stick out roughly 1.2 pixels beyond the bar.
        float dx = x - (diamondLeft ? from + 2.5f * barHalf : to - 2.5f * barHalf);
        float diamond = (std::fabs(dx) + std::fabs(y - barY)) * 0.7071f - 2.2f * barHalf;
        return std::min(b, diamond);
    };
    d = std::min(d, bar(leftFrom, leftTo, true));
    d = std::min(d, bar(rightFrom, rightTo, false));
    return d;
}

Lettering FitText(Typesetter& type, Font font, const char* text, int trackingPct, float x, float y,
                  float w, float h, float widen) {
    // Measure at a trial size, then set again at about four mask pixels per
    // target pixel so the distance field is smooth.
    const int trial = 64;
    Mask probe = type.Set(font, trial, text, trial * trackingPct / 100);
    float k = std::min(w / float(probe.width), h / float(probe.height));
    // A 200 x 50 probe for a 100 x 50 box gives k = 0.5 and size 64 * 0.5 * 4 = 128. The floor of
    // 8 keeps tiny boxes from asking for a useless font size.
    int size = std::max(8, int(float(trial) * k * 4));
    const int pad = 4;
    Mask m = type.Set(font, size, text, size * trackingPct / 100, pad);
    float inkW = float(m.width - 2 * pad), inkH = float(m.height - 2 * pad);
    float scale = std::min(w / inkW, h / inkH);
    // Only the width is stretched, and only into room left over. Ink of 400 x 100 in a box of 120
    // x 25 has scale 0.25 and is 100 wide; filling the box needs 1.2, but the default widen stops
    // it at 1.15, so it becomes 115 wide and is centred with 2.5 to spare on each side.
    float sx = scale * std::clamp(w / (inkW * scale), 1.0f, widen);
    float iw = inkW * sx, ih = inkH * scale;
    float x0 = x + (w - iw) / 2, y0 = y + (h - ih) / 2;
    Lettering l;
    // The mask includes its padding, so its rectangle starts that much before the ink; otherwise
    // the letters would land off centre.
    l.text = TextField(m, x0 - float(pad) * sx, y0 - float(pad) * scale, float(m.width) * sx,
                       float(m.height) * scale);
    l.inkLeft = x0;
    l.inkRight = x0 + iw;
    l.inkTop = y0;
    l.inkBottom = y0 + ih;
    return l;
}

// ---- sky and dunes ---------------------------------------------------------------------

Rgba ShadeSky(float x, float y, float horizon, uint32_t seed) {
    float t = Clamp01(y / std::max(horizon, 1.0f));
    static const std::vector<Rgba> ramp = {theme::Night,  Hex(0x0c1640), theme::DeepBlue,
                                           Hex(0x2a3f86), Hex(0x8a5a6a), Hex(0xe8944a)};
    // The power holds the night colours longer: halfway to the horizon the ramp is only at 0.33.
    Rgba c = Ramp(ramp, std::pow(t, 1.6f));
    float neb = Fbm(x / 70.0f, y / 50.0f, 64, 4, seed);
    c = Add(c, Hex(0x3a2a78), 0.35f * std::max(0.0f, neb) * (1 - t));
    int ix = int(x), iy = int(y);
    float h = HashUnit(uint32_t(ix), uint32_t(iy), seed + 17);
    if (h > 0.991f) {
        // Stretches the hash above the threshold to 0..1 as the star's brightness: 0.9955 gives b
        // = 0.5 and a strength of 0.7 at the pixel's centre, before the fade towards the horizon.
        float b = (h - 0.991f) / 0.009f;
        float fx = x - float(ix) - 0.5f, fy = y - float(iy) - 0.5f;
        float core = std::exp(-(fx * fx + fy * fy) * 6.0f);
        c = Add(c, theme::Cream, (0.4f + 0.6f * b) * core * (1 - t * t));
    }
    c.a = 1;
    return c;
}

Rgba ShadeDunes(float x, float y, float base, uint32_t seed) {
    auto height = [&](float px) {
        return base + 9 * std::sin(px * 0.021f + float(seed)) + 5 * std::sin(px * 0.047f + 1.3f) +
               4 * Fbm(px / 40.0f, float(seed), 64, 3, seed);
    };
    float h = height(x);
    if (y < h) {
        return {0, 0, 0, 0};
    }
    // y grows downward, so a positive slope is ground falling to the right; it is darkened, as if
    // lit from the left.
    float slope = height(x + 1) - height(x - 1);
    float depth = y - h;
    float lit = 0.62f - slope * 0.35f - 0.004f * depth;
    float ripple = std::sin(y * 1.7f + x * 0.15f + 3 * Noise(x / 30.0f, y / 10.0f, 64, seed + 3));
    lit += 0.025f * ripple;
    Rgba c = SandTone(lit);
    // Crests catch the low light.
    c = Add(c, theme::Amber, 0.35f * std::exp(-depth * 0.6f));
    c.a = Fill(h - y, 1.0f);
    return c;
}

// ---- holes ---------------------------------------------------------------------------------

void FillEnclosedKey(std::vector<uint16_t>& px, int w, int h, uint16_t fill, size_t largest) {
    // 0 = not visited, 1 = reached from the ring, 2 = enclosed.
    std::vector<uint8_t> mark(px.size(), 0);
    std::vector<int> todo;
    // Marks and returns the key-coloured region joined to start by its four sides; a diagonal
    // touch does not join. Pixels are marked when pushed, so none enters the list twice, and the
    // explicit stack avoids deep recursion on large regions.
    auto flood = [&](int start, uint8_t value) {
        std::vector<int> region;
        todo.assign(1, start);
        mark[size_t(start)] = value;
        while (!todo.empty()) {
            int i = todo.back();
            todo.pop_back();
            region.push_back(i);
            int x = i % w, y = i / w;
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) {
                    continue;
                }
                int j = ny[k] * w + nx[k];
                if (!mark[size_t(j)] && px[size_t(j)] == KeyColour) {
                    mark[size_t(j)] = value;
                    todo.push_back(j);
                }
            }
        }
        return region;
    };
    // The outside must be marked first, or the next pass would take it for a hole.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int i = y * w + x;
            bool ring = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (ring && !mark[size_t(i)] && px[size_t(i)] == KeyColour) {
                flood(i, 1);
            }
        }
    }
    for (size_t i = 0; i < px.size(); ++i) {
        if (!mark[i] && px[i] == KeyColour) {
            std::vector<int> hole = flood(int(i), 2);
            // A region above the limit keeps its key pixels, but its marks stay, so it is not
            // flooded again from its other pixels.
            if (hole.size() <= largest) {
                for (int j : hole) {
                    px[size_t(j)] = fill;
                }
            }
        }
    }
}

} // namespace assets
