// The asset maker's drawing kit: float colour canvases, supersampled shading,
// tileable noise, signed-distance helpers, and the final ordered-dither step
// into RGB565 (with 0xF81F as the sprites' transparent key).
//
// Sections: colours · canvases and rendering · noise · shapes · RGB565 output.
// Everything here is deterministic: no clocks, no global random state.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace assets {

inline constexpr uint16_t KeyColour = 0xF81F;
inline constexpr double Pi = std::numbers::pi;

// ---- colours --------------------------------------------------------------

// A colour with straight (not premultiplied) alpha; channels 0..1 in display space.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

inline float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float SmoothStep(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline Rgba Mix(Rgba a, Rgba b, float t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}
inline Rgba Scale(Rgba c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
inline Rgba Add(Rgba c, Rgba d, float k = 1) {
    return {c.r + d.r * k, c.g + d.g * k, c.b + d.b * k, c.a};
}
// Paints `top` over `base` (both straight alpha).
Rgba Over(Rgba top, Rgba base);
// 0xRRGGBB as an opaque colour.
Rgba Hex(uint32_t rgb, float alpha = 1);

// A colour ramp through evenly spaced stops; t is clamped to 0..1.
Rgba Ramp(const std::vector<Rgba>& stops, float t);

// The show's theme colours.
namespace theme {
inline const Rgba Night = Hex(0x070b22);
inline const Rgba DeepBlue = Hex(0x0f1b4d);
inline const Rgba Blue = Hex(0x23408f);
inline const Rgba Glass = Hex(0x8fd0ff);
inline const Rgba BrassDark = Hex(0x4a2e0c);
inline const Rgba Brass = Hex(0xb7862f);
inline const Rgba BrassLight = Hex(0xf3d27a);
inline const Rgba Sand = Hex(0xe2b86c);
inline const Rgba SandDark = Hex(0x9a6a2e);
inline const Rgba Amber = Hex(0xff9a2a);
inline const Rgba Cream = Hex(0xfff1c8);
} // namespace theme

// ---- canvases and rendering -------------------------------------------------

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels; // row-major, width * height

    Canvas() = default;
    Canvas(int w, int h, Rgba fill = {0, 0, 0, 0})
        : width(w), height(h), pixels(size_t(w) * h, fill) {}
    Rgba& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgba& At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Shades every pixel of a w x h canvas with n x n samples per pixel: `shade(x, y)`
// gets continuous coordinates (pixel centres at i + 0.5) and returns a colour.
// Samples are averaged with premultiplied alpha, so edges come out soft.
template <class Shader> Canvas Render(int w, int h, int n, Shader&& shade) {
    Canvas out(w, h);
    const float step = 1.0f / n;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    Rgba c = shade(x + (i + 0.5f) * step, y + (j + 0.5f) * step);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            Rgba& o = out.At(x, y);
            if (a > 0) {
                o = {r / a, g / a, b / a, a / float(n * n)};
            } else {
                o = {0, 0, 0, 0};
            }
        }
    }
    return out;
}

// Paints `top` over `base` with its top-left corner at (x, y); clipped.
void Composite(Canvas& base, const Canvas& top, int x, int y);
// Turns a canvas half a turn (upside down and mirrored), as a sprite the show
// draws at angle 128 must be stored.
Canvas RotateHalfTurn(const Canvas& c);
// Box-filters `src` to w x h (premultiplied), for drawing big and storing small.
Canvas Downsample(const Canvas& src, int w, int h);

// ---- noise --------------------------------------------------------------------

// A well-mixed 32-bit hash of three integers.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed);
// Uniform 0..1 from the hash.
inline float HashUnit(uint32_t x, uint32_t y, uint32_t seed) {
    return float(Hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}
// Gradient noise in -1..1 on a lattice of cells one unit wide that repeats
// every `period` cells in x and y (so a texture built from it tiles).
float Noise(float x, float y, int period, uint32_t seed);
// Sum of `octaves` noise layers, each twice the frequency and half the
// amplitude of the last; the period doubles with the frequency. About -1..1.
float Fbm(float x, float y, int period, int octaves, uint32_t seed);
// Cellular noise: distance to the nearest and second-nearest jittered feature
// point, one per unit cell, repeating every `period` cells.
struct Cells {
    float f1, f2;
    uint32_t id; // hash of the nearest point's cell
};
Cells Worley(float x, float y, int period, uint32_t seed);

// ---- shapes (signed distances: negative inside) ----------------------------------

inline float Length(float x, float y) {
    return std::sqrt(x * x + y * y);
}
inline float CircleSd(float x, float y, float r) {
    return Length(x, y) - r;
}
float BoxSd(float x, float y, float hw, float hh, float radius = 0);
// Distance to the segment a-b minus a radius that runs from ra at a to rb at b.
float CapsuleSd(float px, float py, float ax, float ay, float bx, float by, float ra, float rb);
// Polynomial smooth minimum: unions shapes with a fillet of size k.
float SmoothMin(float a, float b, float k);
// Coverage of a shape edge at distance d for a soft edge of width w (pixels).
inline float Fill(float d, float w = 0.5f) {
    return Clamp01(0.5f - d / w);
}

// A distance function sampled once on a grid k times finer than the pixels
// (covering 0..w x 0..h), then read back bilinearly: for shapes that are dear
// to evaluate and are sampled many times per pixel.
class SampledField {
public:
    template <class F>
    SampledField(int w, int h, int k, F&& f) : w_(w * k + 1), h_(h * k + 1), k_(float(k)) {
        d_.resize(size_t(w_) * h_);
        for (int j = 0; j < h_; ++j) {
            for (int i = 0; i < w_; ++i) {
                d_[size_t(j) * w_ + i] = f(float(i) / k_, float(j) / k_);
            }
        }
    }
    float operator()(float x, float y) const {
        float gx = std::clamp(x * k_, 0.0f, float(w_ - 1)),
              gy = std::clamp(y * k_, 0.0f, float(h_ - 1));
        int i = std::min(int(gx), w_ - 2), j = std::min(int(gy), h_ - 2);
        float fx = gx - float(i), fy = gy - float(j);
        const float* p = &d_[size_t(j) * w_ + i];
        return (p[0] * (1 - fx) + p[1] * fx) * (1 - fy) + (p[w_] * (1 - fx) + p[w_ + 1] * fx) * fy;
    }

private:
    int w_, h_;
    float k_;
    std::vector<float> d_;
};

// ---- RGB565 output ---------------------------------------------------------------

// Ordered (4 x 4 Bayer) dither of one colour at pixel (x, y) into RGB565.
// Never returns the key colour: that one value is nudged to a green of 1.
uint16_t To565(Rgba c, int x, int y);
// Converts a canvas: pixels with alpha at least `cut` are opaque (colour only),
// the rest become the key colour. `keyed` also forces the outer one-pixel ring
// to the key so that no sprite touches its bounding box; without `keyed` the
// canvas is taken as opaque.
std::vector<uint16_t> ToPixels(const Canvas& c, bool keyed, float cut = 0.5f);

} // namespace assets
