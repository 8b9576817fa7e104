// Figures that several pictures share: the hourglass (title, icon, bitmap,
// final sprite, end screen), gilded lettering, and the night sky.
#pragma once

#include "tools/assets/raster.h"
#include "tools/assets/text.h"

#include <cstdint>

namespace assets {

// An hourglass standing in the box (x, y, w, h) of a canvas. `fallen` is the
// share of sand already in the lower bulb (0..1); `stream` draws the falling
// thread of sand. The shade is opaque inside the figure, clear outside.
struct Hourglass {
    float x = 0, y = 0, w = 1, h = 1;
    float fallen = 0.5f;
    bool stream = true;
    uint32_t seed = 7;
};
Rgba ShadeHourglass(const Hourglass& g, float px, float py);

// Gilded letters: a vertical ramp from `top` to `bottom` with a bevel lit from
// the upper left, inside a dark outline `outline` pixels wide.
struct LetterStyle {
    Rgba top = theme::Cream;
    Rgba middle = theme::BrassLight;
    Rgba bottom = theme::Amber;
    Rgba edge = theme::Night;
    float outline = 2.0f;
    float bevel = 1.5f;
};
// The gold style with an outline of the given width.
LetterStyle Gold(float outline);
// Pale glass-blue letters on a night edge, for the smaller lines of text.
LetterStyle NightGlass(float outline);

// The colour at (x, y) of letters whose shape `f` gives: f.Distance(x, y) in
// pixels (negative inside) and f.V(y), 0..1 from their top to their bottom.
// Alpha is 0 outside the outline.
template <class Shape> Rgba ShadeLetters(const Shape& f, float x, float y, const LetterStyle& s);

// Lettering with optional ornaments: a bar with a diamond end on either side.
struct Lettering {
    TextField text;
    float barY = 0, barHalf = 0; // bar centre line and half thickness
    float leftFrom = 0, leftTo = 0, rightFrom = 0, rightTo = 0; // x extents; empty when equal
    float inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0; // where the letters landed
    float Distance(float x, float y) const;
    float V(float y) const { return text.V(y); }
};

// Sets `text` and fits its ink, centred, into the box (x, y, w, h): as large
// as fits, then widened by at most `widen` to fill a wide box.
Lettering FitText(Typesetter& type, Font font, const char* text, int trackingPct, float x, float y,
                  float w, float h, float widen = 1.15f);

Rgba ShadeLettersImpl(float d, float t, float gx, float gy, const LetterStyle& s);

template <class Shape> Rgba ShadeLetters(const Shape& f, float x, float y, const LetterStyle& s) {
    float d = f.Distance(x, y);
    if (d >= s.outline + 0.5f) {
        return {0, 0, 0, 0};
    }
    float gx = 0, gy = 0;
    if (d < 0 && s.bevel > 0) {
        const float e = 0.35f;
        gx = f.Distance(x + e, y) - f.Distance(x - e, y);
        gy = f.Distance(x, y + e) - f.Distance(x, y - e);
    }
    return ShadeLettersImpl(d, f.V(y), gx, gy, s);
}

// A deep blue night sky over the rows 0..height with a glow near `horizon`,
// a faint nebula and hashed stars.
Rgba ShadeSky(float x, float y, float horizon, uint32_t seed);

// Rolling dunes below `base`: opaque where sand is, clear above it.
Rgba ShadeDunes(float x, float y, float base, uint32_t seed);

// Fills the key pixels that the outer ring cannot reach through key pixels
// (the counters of letters, pin holes) with `fill`, so a sprite has no holes;
// enclosed regions larger than `largest` pixels are windows and stay.
void FillEnclosedKey(std::vector<uint16_t>& px, int w, int h, uint16_t fill,
                     size_t largest = SIZE_MAX);

} // namespace assets
