// Lettering: SDL2_ttf coverage masks and their exact distance fields.
#include "tools/assets/text.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#ifndef SANDGLASS_FONT_DIR
#error "SANDGLASS_FONT_DIR comes from the build (tools/assets/CMakeLists.txt)"
#endif

namespace assets {

const char* DefaultFontDir() {
    return SANDGLASS_FONT_DIR;
}

namespace {

const char* FontFile(Font f) {
    switch (f) {
    case Font::Sans:
        return "DejaVuSans.ttf";
    case Font::SansBold:
        return "DejaVuSans-Bold.ttf";
    case Font::Serif:
        return "DejaVuSerif.ttf";
    case Font::SerifBold:
        return "DejaVuSerif-Bold.ttf";
    case Font::SerifBoldItalic:
        return "DejaVuSerif-BoldItalic.ttf";
    case Font::SansCondensedBold:
        return "DejaVuSansCondensed-Bold.ttf";
    }
    // Reached only when the value matches none of the listed cases; the function still returns a
    // usable name.
    return "DejaVuSans.ttf";
}

// Lets unique_ptr free each surface, also when a later letter throws halfway through a text.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// One-dimensional squared distance transform (lower envelope of parabolas).
void Edt1d(const double* f, double* d, int n, std::vector<int>& v, std::vector<double>& z) {
    // v holds the vertices of the parabolas on the lower envelope, and parabola k is the lowest
    // from z[k] to z[k + 1]. So v needs n entries and z needs n + 1.
    const double inf = std::numeric_limits<double>::infinity();
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    // The position where the parabolas rooted at q and p meet. With f zero at both 0 and 3 it is
    // (9 - 0) / 6 = 1.5, halfway between them.
    auto cross = [&](int q, int p) {
        return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / double(2 * q - 2 * p);
    };
    for (int q = 1; q < n; ++q) {
        double s = cross(q, v[k]);
        // A new parabola that wins before the last one's range begins hides that one completely,
        // so it is dropped. z[0] is minus infinity and s is finite, which stops the loop before k
        // falls below 0.
        while (s <= z[k]) {
            --k;
            s = cross(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    // The ranges ascend, so k only moves forward while the envelope is read back; the infinite
    // last bound ends the inner loop.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < double(q)) {
            ++k;
        }
        double dq = double(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

// Squared distance of every pixel to the nearest pixel where `seed` is true.
std::vector<float> SquaredDistance(const std::vector<bool>& seed, int w, int h) {
    // Large but finite on purpose: with infinities, cross() would subtract infinity from infinity
    // and get NaN.
    const double big = 1e20;
    std::vector<double> g(size_t(w) * h);
    for (size_t i = 0; i < g.size(); ++i) {
        g[i] = seed[i] ? 0.0 : big;
    }
    int n = std::max(w, h);
    // Scratch space for the longer side, shared by the column and row passes.
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    // Columns first, then rows over their results. For a lone seed 3 columns and 4 rows away, the
    // column pass leaves 16 in the seed's column and the row pass adds 9, giving 25.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            f[y] = g[size_t(y) * w + x];
        }
        Edt1d(f.data(), d.data(), h, v, z);
        for (int y = 0; y < h; ++y) {
            g[size_t(y) * w + x] = d[y];
        }
    }
    std::vector<float> out(g.size());
    for (int y = 0; y < h; ++y) {
        Edt1d(&g[size_t(y) * w], d.data(), w, v, z);
        for (int x = 0; x < w; ++x) {
            // Without any seed the values stay near 1e20; the cap makes the later square root at
            // most a million.
            out[size_t(y) * w + x] = float(std::min(d[x], 1e12));
        }
    }
    return out;
}

} // namespace

// ---- Typesetter ----------------------------------------------------------------

Typesetter::Typesetter(std::string fontDir) : fontDir_(std::move(fontDir)) {
    if (TTF_Init() != 0) {
        throw std::runtime_error(std::string("sandglass-assets: cannot start SDL2_ttf: ") +
                                 TTF_GetError());
    }
}

Typesetter::~Typesetter() {
    // Fonts must be closed while SDL2_ttf is still running, hence before TTF_Quit.
    for (auto& [key, font] : fonts_) {
        TTF_CloseFont(font);
    }
    TTF_Quit();
}

TTF_Font* Typesetter::Open(Font font, int pixels) {
    // One handle is kept per face and size. The cache owns it, so callers must not close it; a
    // failed open throws before anything is stored.
    auto key = std::make_pair(int(font), pixels);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        return it->second;
    }
    std::string path = fontDir_ + "/" + FontFile(font);
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixels);
    if (!f) {
        throw std::runtime_error("sandglass-assets: cannot open font '" + path +
                                 "': " + TTF_GetError() +
                                 " (install fonts-dejavu-core and fonts-dejavu-extra)");
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    fonts_[key] = f;
    return f;
}

Mask Typesetter::Set(Font font, int pixels, const std::string& text, int tracking, int pad) {
    TTF_Font* f = Open(font, pixels);
    // Letters are set one by one so that tracking can open the spacing; the pen
    // follows the kerned width of each prefix.
    int total = 0, height = TTF_FontHeight(f);
    // All letters are rendered before any is copied, because the width of the full mask is known
    // only after the last one.
    std::vector<std::pair<int, std::unique_ptr<SDL_Surface, SurfaceDeleter>>> glyphs;
    for (size_t i = 0; i < text.size(); ++i) {
        int penX = 0;
        // Measures the text before letter i, without the letter itself. With tracking 6, the third
        // letter starts at the width of the first two plus 12. The text is stepped byte by byte,
        // so each character must be a single byte.
        TTF_SizeUTF8(f, text.substr(0, i).c_str(), &penX, nullptr);
        penX += int(i) * tracking;
        // A space draws nothing, but it still counts in the prefix width of the letters after it.
        if (text[i] == ' ') {
            continue;
        }
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.substr(i, 1).c_str(), {255, 255, 255, 255});
        if (!s) {
            throw std::runtime_error(std::string("sandglass-assets: cannot set text: ") +
                                     TTF_GetError());
        }
        glyphs.emplace_back(penX, std::unique_ptr<SDL_Surface, SurfaceDeleter>(s));
        total = std::max(total, penX + s->w);
    }
    Mask full{total, height, std::vector<float>(size_t(total) * height, 0.0f)};
    for (auto& [penX, s] : glyphs) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0);
        std::unique_ptr<SDL_Surface, SurfaceDeleter> conv(c);
        for (int y = 0; y < c->h && y < height; ++y) {
            // The pitch is in bytes and can exceed four times the width, so rows are located
            // through it.
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(c->pixels) + size_t(y) * c->pitch);
            for (int x = 0; x < c->w; ++x) {
                // In ARGB8888 the top byte is alpha, which carries the coverage of blended text.
                float a = float(row[x] >> 24) / 255.0f;
                float& m = full.a[size_t(y) * total + penX + x];
                // Neighbouring letter boxes can overlap; the maximum keeps an empty corner of one
                // from erasing the other's ink.
                m = std::max(m, a);
            }
        }
    }
    // Crop to the ink, then pad.
    int x0 = total, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < total; ++x) {
            if (full.a[size_t(y) * total + x] > 0.02f) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    // No ink at all, as for an empty text or only spaces: the result is blank but at least 1 x 1,
    // and 5 x 5 with pad 2.
    if (x1 < 0) {
        return Mask{2 * pad + 1, 2 * pad + 1,
                    std::vector<float>(size_t(2 * pad + 1) * (2 * pad + 1))};
    }
    // Both bounds are inclusive: ink in columns 3 to 10 with pad 2 gives a width of 12.
    Mask out{x1 - x0 + 1 + 2 * pad, y1 - y0 + 1 + 2 * pad, {}};
    out.a.assign(size_t(out.width) * out.height, 0.0f);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            out.a[size_t(y - y0 + pad) * out.width + (x - x0 + pad)] =
                full.a[size_t(y) * total + x];
        }
    }
    return out;
}

// ---- TextField ----------------------------------------------------------------------

TextField::TextField(const Mask& m, float x, float y, float w, float h)
    : width_(m.width), height_(m.height), x_(x), y_(y), w_(w), h_(h) {
    std::vector<bool> inside(m.a.size()), outside(m.a.size());
    for (size_t i = 0; i < m.a.size(); ++i) {
        inside[i] = m.a[i] >= 0.5f;
        outside[i] = !inside[i];
    }
    std::vector<float> toInk = SquaredDistance(inside, width_, height_);
    std::vector<float> toGap = SquaredDistance(outside, width_, height_);
    d_.resize(m.a.size());
    for (size_t i = 0; i < d_.size(); ++i) {
        // Half a pixel either way puts the zero crossing on the coverage edge;
        // the coverage itself refines it to sub-pixel accuracy.
        float edge = 0.5f - m.a[i];
        // A fully covered pixel beside a gap gets -1 + 0.5 - 0.5 = -1, and an empty pixel beside
        // ink gets 1 - 0.5 + 0.5 = 1, so zero falls midway between them.
        d_[i] = inside[i] ? -std::sqrt(toGap[i]) + 0.5f + edge : std::sqrt(toInk[i]) - 0.5f + edge;
    }
    // Mask pixels per target pixel, so the box must have a width and height other than zero.
    kx_ = float(width_) / w_;
    ky_ = float(height_) / h_;
}

float TextField::Distance(float x, float y) const {
    // A default-constructed field has no samples and answers as if all ink were far away.
    if (d_.empty()) {
        return 1e6f;
    }
    // Samples sit at pixel centres, hence the half pixel: the box's left edge maps to -0.5 and is
    // clamped to column 0.
    float mx = (x - x_) * kx_ - 0.5f, my = (y - y_) * ky_ - 0.5f;
    float cx = std::clamp(mx, 0.0f, float(width_ - 1)),
          cy = std::clamp(my, 0.0f, float(height_ - 1));
    // Leaves room for the right-hand neighbour: in a mask 10 wide, cx = 9 gives ix = 8 and fx = 1.
    // For a mask one pixel wide ix is 0, and at() clamps the neighbour back onto it.
    int ix = std::min(int(cx), width_ - 2 < 0 ? 0 : width_ - 2);
    int iy = std::min(int(cy), height_ - 2 < 0 ? 0 : height_ - 2);
    float fx = cx - float(ix), fy = cy - float(iy);
    auto at = [&](int i, int j) {
        i = std::min(i, width_ - 1);
        j = std::min(j, height_ - 1);
        return d_[size_t(j) * width_ + i];
    };
    float d = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
              (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
    // Outside the mask, the way back to its nearest sample is added, so the distance keeps growing
    // instead of staying at the border value.
    float beyond = std::sqrt((mx - cx) * (mx - cx) + (my - cy) * (my - cy));
    // Mask pixels to target pixels; the mean scale keeps stretched text fair.
    return (d + beyond) * 2.0f / (kx_ + ky_);
}

} // namespace assets
