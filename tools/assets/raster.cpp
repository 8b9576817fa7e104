// The asset maker's drawing kit: colour mixing, canvas helpers, tileable noise,
// distance shapes and the RGB565 dither.
#include "tools/assets/raster.h"

namespace assets {

// ---- colours ----------------------------------------------------------------

Rgba Over(Rgba top, Rgba base) {
    float a = top.a + base.a * (1 - top.a);
    // Two fully clear colours give zero alpha, which the division below could not take.
    if (a <= 0) {
        return {0, 0, 0, 0};
    }
    // The base counts only as far as the top lets it through. Dividing by the joint alpha returns
    // the weighted sum to straight colour: a half-opaque top over an opaque base has a = 1 and kb
    // = 0.5, an even blend.
    float kb = base.a * (1 - top.a);
    return {(top.r * top.a + base.r * kb) / a, (top.g * top.a + base.g * kb) / a,
            (top.b * top.a + base.b * kb) / a, a};
}

Rgba Hex(uint32_t rgb, float alpha) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f,
            float(rgb & 255) / 255.0f, alpha};
}

// Needs at least one stop: the unsigned size arithmetic below would wrap on an empty list.
Rgba Ramp(const std::vector<Rgba>& stops, float t) {
    if (stops.size() == 1) {
        return stops[0];
    }
    float f = Clamp01(t) * float(stops.size() - 1);
    // The cap keeps t = 1 inside the last segment: with three stops f is 2 and i is 1, so the mix
    // weight of 1 lands exactly on stops[2].
    size_t i = std::min(size_t(f), stops.size() - 2);
    return Mix(stops[i], stops[i + 1], f - float(i));
}

// ---- canvases ------------------------------------------------------------------

void Composite(Canvas& base, const Canvas& top, int x, int y) {
    for (int j = 0; j < top.height; ++j) {
        int by = y + j;
        if (by < 0 || by >= base.height) {
            continue;
        }
        for (int i = 0; i < top.width; ++i) {
            int bx = x + i;
            if (bx >= 0 && bx < base.width) {
                base.At(bx, by) = Over(top.At(i, j), base.At(bx, by));
            }
        }
    }
}

Canvas RotateHalfTurn(const Canvas& c) {
    Canvas out(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            out.At(c.width - 1 - x, c.height - 1 - y) = c.At(x, y);
        }
    }
    return out;
}

Canvas Downsample(const Canvas& src, int w, int h) {
    Canvas out(w, h);
    for (int y = 0; y < h; ++y) {
        // Integer bounds make neighbouring boxes meet without gap or overlap when shrinking: 5
        // rows into 2 gives rows 0-1 and 2-4. The max keeps a box at least one row high when
        // enlarging, so 2 rows into 3 reads rows 0, 0 and 1.
        int y0 = y * src.height / h, y1 = std::max(y0 + 1, (y + 1) * src.height / h);
        for (int x = 0; x < w; ++x) {
            int x0 = x * src.width / w, x1 = std::max(x0 + 1, (x + 1) * src.width / w);
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = y0; j < y1; ++j) {
                for (int i = x0; i < x1; ++i) {
                    const Rgba& c = src.At(i, j);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            float n = float((x1 - x0) * (y1 - y0));
            // Colour is divided by the summed alpha and alpha by the sample count, so clear source
            // pixels thin the edge without darkening it.
            out.At(x, y) = a > 0 ? Rgba{r / a, g / a, b / a, a / n} : Rgba{0, 0, 0, 0};
        }
    }
    return out;
}

// ---- noise -------------------------------------------------------------------------

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned overflow wraps by definition, so the result is the same on every platform. Three
    // zeros hash to 0.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

namespace {

int Wrap(int i, int period) {
    // The remainder takes the sign of i, so -1 with period 4 gives -1 and is lifted to 3.
    int m = i % period;
    return m < 0 ? m + period : m;
}

float Quintic(float t) {
    // Runs from 0 to 1 with zero first and second derivatives at both ends, so neighbouring noise
    // cells join without visible creases.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Dot product of the lattice gradient at (ix, iy) with the offset (dx, dy).
float Grad(int ix, int iy, uint32_t seed, float dx, float dy) {
    // Sixteen evenly spread directions keep the noise free of axis bias.
    static const float dirs[16][2] = {
        {1, 0},  {0.9239f, 0.3827f},   {0.7071f, 0.7071f},   {0.3827f, 0.9239f},
        {0, 1},  {-0.3827f, 0.9239f},  {-0.7071f, 0.7071f},  {-0.9239f, 0.3827f},
        {-1, 0}, {-0.9239f, -0.3827f}, {-0.7071f, -0.7071f}, {-0.3827f, -0.9239f},
        {0, -1}, {0.3827f, -0.9239f},  {0.7071f, -0.7071f},  {0.9239f, -0.3827f}};
    const float* g = dirs[Hash(uint32_t(ix), uint32_t(iy), seed) & 15];
    return g[0] * dx + g[1] * dy;
}

} // namespace

float Noise(float x, float y, int period, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float dx = x - fx, dy = y - fy;
    // Only the lattice indices wrap, not the offsets: the last cell takes its far corners from
    // column or row 0, which makes the noise tile.
    int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
    int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
    float n00 = Grad(x0, y0, seed, dx, dy);
    float n10 = Grad(x1, y0, seed, dx - 1, dy);
    float n01 = Grad(x0, y1, seed, dx, dy - 1);
    float n11 = Grad(x1, y1, seed, dx - 1, dy - 1);
    float u = Quintic(dx), v = Quintic(dy);
    // With unit gradients the blend peaks at about 0.7071, in the middle of a cell; the factor
    // stretches that to 1.
    return 1.4142f * Mix(Mix(n00, n10, u), Mix(n01, n11, u), v);
}

float Fbm(float x, float y, int period, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(x, y, period, seed + uint32_t(o) * 101u);
        norm += amp;
        x *= 2;
        y *= 2;
        // The coordinates have doubled, so the period must double too for the octave to repeat
        // over the same area.
        period *= 2;
        amp *= 0.5f;
    }
    // Three octaves sum to a norm of 0.875. At least one is needed, or this is 0 / 0.
    return sum / norm;
}

Cells Worley(float x, float y, int period, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    // 9 is beyond reach, as points in the 3 x 3 neighbourhood lie less than 3 away, so the first
    // two always replace it.
    Cells c{9, 9, 0};
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            uint32_t cx = uint32_t(Wrap(ix + i, period)), cy = uint32_t(Wrap(iy + j, period));
            uint32_t h = Hash(cx, cy, seed);
            // The hash comes from the wrapped cell but the position from the unwrapped one, so a
            // neighbour across the seam stays next to the sample. The low and high 16 bits give
            // independent x and y jitter.
            float px = float(ix + i) + float(h & 0xffff) / 65536.0f;
            float py = float(iy + j) + float(h >> 16) / 65536.0f;
            float d = Length(px - x, py - y);
            if (d < c.f1) {
                // The old nearest becomes the second nearest, so it must be saved before f1 is
                // overwritten.
                c.f2 = c.f1;
                c.f1 = d;
                c.id = h;
            } else if (d < c.f2) {
                c.f2 = d;
            }
        }
    }
    return c;
}

// ---- shapes -------------------------------------------------------------------------

float BoxSd(float x, float y, float hw, float hh, float radius) {
    // Measures from a box shrunk by the radius, which is taken off again at the end to round the
    // corners. For hw 10, hh 5, radius 2 and the point (13, 0), qx is 5 and qy is -3, giving 5 - 2
    // = 3.
    float qx = std::fabs(x) - hw + radius, qy = std::fabs(y) - hh + radius;
    float outside = Length(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float CapsuleSd(float px, float py, float ax, float ay, float bx, float by, float ra, float rb) {
    float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    float len2 = bax * bax + bay * bay;
    // Position of the closest point along the segment, 0 at a and 1 at b. When both ends coincide
    // it stays 0 and the shape is a circle of radius ra.
    float h = len2 > 0 ? Clamp01((pax * bax + pay * bay) / len2) : 0;
    return Length(pax - bax * h, pay - bay * h) - Mix(ra, rb, h);
}

float SmoothMin(float a, float b, float k) {
    // Once a and b differ by k or more, h saturates and the result is the plain minimum; at a = b
    // it dips k / 4 below. k must be positive.
    float h = Clamp01(0.5f + 0.5f * (b - a) / k);
    return Mix(b, a, h) - k * h * (1 - h);
}

// ---- RGB565 output ------------------------------------------------------------------

uint16_t To565(Rgba c, int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Thresholds run from 1/32 to 31/32. A level of 10.3 rounds up to 11 in 5 of the 16 cells, so
    // the area averages close to 10.3.
    float t = (float(bayer[y & 3][x & 3]) + 0.5f) / 16.0f;
    auto level = [t](float v, int max) {
        int q = int(std::floor(Clamp01(v) * float(max) + t));
        return std::min(q, max);
    };
    uint16_t p = uint16_t(level(c.r, 31) << 11 | level(c.g, 63) << 5 | level(c.b, 31));
    // 0x20 is the lowest green bit, so 0xF81F becomes 0xF83F.
    return p == KeyColour ? uint16_t(KeyColour | 0x20) : p;
}

std::vector<uint16_t> ToPixels(const Canvas& c, bool keyed, float cut) {
    std::vector<uint16_t> out(size_t(c.width) * c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const Rgba& p = c.At(x, y);
            bool ring = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
            // Without `keyed`, alpha is ignored and even a clear pixel is written with its stored
            // colour.
            bool clear = keyed && (ring || p.a < cut);
            out[size_t(y) * c.width + x] = clear ? KeyColour : To565(p, x, y);
        }
    }
    return out;
}

} // namespace assets
