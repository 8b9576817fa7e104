// Internal to the toolkit: the pixel walk of a rotated sprite, shared by the
// 16-bit and 32-bit draws and their blends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "toolkit/pixel.h"
#include "toolkit/sprites.h"

// Narrows [first, last] to the columns k whose position start + k * step lies
// in [0, limit), solved in reals and widened on each side, so that the
// exact columns stay inside the window (the real solution is off by far
// less than a column). Leaves first > last when no column can be
// inside. For the linear walk only, where positions are exact integers.
inline void NarrowToRange(int32_t start, int32_t step, double inverseStep, double limit,
                          int32_t& first, int32_t& last) {
    const double p = start;
    if (step == 0) {
        if (!(p >= 0 && p < limit)) {
            last = first - 1;
        }
        return;
    }
    double a = (0.0 - p) * inverseStep;
    double b = (limit - 1.0 - p) * inverseStep;
    if (step < 0) {
        std::swap(a, b);
    }
    // Truncation is at most one off floor and ceil, so two columns of margin
    // cover it (and avoid a library call for floor on the x86-64 baseline).
    const int32_t low = static_cast<int32_t>(std::clamp(a, -4.0, 1e6)) - 2;
    const int32_t high = static_cast<int32_t>(std::clamp(b, -4.0, 1e6)) + 2;
    first = std::max(first, low);
    last = std::min(last, high);
}

// Walks the planned box row by row. At box column i of row j the picture
// position is start + j * columnStep + (i + 1) * rowStep (the step comes before
// the sample), all in wrapping 32-bit arithmetic; a pixel is drawn only when it
// lies inside both the picture and the frame and is not the key.
//
// Box columns and rows outside the frame are skipped as whole ranges: their
// pixels would be clipped anyway, and the positions of the rest are formed
// directly. When no position of the remaining box wraps (every case but
// extreme zooms and placements), positions are plain linear functions, so the
// pixels of a row that fall inside the picture form one run: the walk trims
// the outside pixels from both ends and hands the run over whole.
//
// run(dst, n, u, v, du, dv) draws dst[0..n-1] from the picture positions
// (u + k*du, v + k*dv) in 16.16, all of them inside the picture, skipping the key.
template <typename Pixel, typename Run>
inline void WalkRotatedSprite(Pixel* frame, int32_t width, int32_t height,
                              const RotatedSpriteWalk& walk, Run run) {
    const int64_t firstColumn = std::max<int64_t>(0, -walk.left);
    const int64_t endColumn = std::min<int64_t>(walk.boxWidth, FrameRowPixels - walk.left);
    const int64_t firstRow = std::max<int64_t>(0, -walk.top);
    const int64_t endRow = std::min<int64_t>(walk.boxHeight, FrameRowCount - walk.top);
    if (firstColumn >= endColumn || firstRow >= endRow) {
        return;
    }
    const uint32_t c1 = static_cast<uint32_t>(walk.rowStepU);
    const uint32_t s1 = static_cast<uint32_t>(walk.rowStepV);
    const uint32_t c2 = static_cast<uint32_t>(walk.columnStepU);
    const uint32_t s2 = static_cast<uint32_t>(walk.columnStepV);
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    const uint32_t skip = static_cast<uint32_t>(firstColumn);
    const int32_t x0 = static_cast<int32_t>(walk.left + firstColumn);
    const int32_t count = static_cast<int32_t>(endColumn - firstColumn);

    // Exact positions at the corners of the remaining box; linear inside.
    auto fits = [&](int64_t start, int64_t rowStep, int64_t columnStep) {
        for (const int64_t j : {firstRow, endRow - 1}) {
            for (const int64_t i : {firstColumn + 1, endColumn}) {
                const int64_t p = start + j * columnStep + i * rowStep;
                if (p < INT32_MIN || p > INT32_MAX) {
                    return false;
                }
            }
        }
        return true;
    };
    const bool linear = fits(walk.startU, walk.rowStepU, walk.columnStepU) &&
                        fits(walk.startV, walk.rowStepV, walk.columnStepV);
    auto inside = [w, h](uint32_t u, uint32_t v) {
        return static_cast<uint32_t>(static_cast<int32_t>(u) >> 16) < w &&
               static_cast<uint32_t>(static_cast<int32_t>(v) >> 16) < h;
    };
    const int32_t du = static_cast<int32_t>(c1);
    const int32_t dv = static_cast<int32_t>(s1);
    // A position p is inside when 0 <= p < limit (p >> 16 below the side).
    const double limitU = std::min<double>(static_cast<double>(w) * 65536.0, 2147483648.0);
    const double limitV = std::min<double>(static_cast<double>(h) * 65536.0, 2147483648.0);
    const double inverseU = du != 0 ? 1.0 / du : 0.0;
    const double inverseV = dv != 0 ? 1.0 / dv : 0.0;

    for (int64_t j = firstRow; j < endRow; ++j) {
        const uint32_t row = static_cast<uint32_t>(j);
        // Positions of the first remaining column, after its advance.
        uint32_t u = static_cast<uint32_t>(walk.startU) + row * c2 + (skip + 1) * c1;
        uint32_t v = static_cast<uint32_t>(walk.startV) + row * s2 + (skip + 1) * s1;
        Pixel* dst = frame + (walk.top + j) * FrameRowPixels + x0;
        if (!linear) {
            for (int32_t i = 0; i < count; ++i, u += c1, v += s1) {
                if (inside(u, v)) {
                    run(dst + i, 1, static_cast<int32_t>(u), static_cast<int32_t>(v), du, dv);
                }
            }
            continue;
        }
        // A window of columns that holds the run, from the real solution of
        // the four range conditions, then the exact ends within it.
        int32_t first = 0;
        int32_t last = count - 1;
        NarrowToRange(static_cast<int32_t>(u), du, inverseU, limitU, first, last);
        NarrowToRange(static_cast<int32_t>(v), dv, inverseV, limitV, first, last);
        u += static_cast<uint32_t>(first) * c1;
        v += static_cast<uint32_t>(first) * s1;
        while (first <= last && !inside(u, v)) {
            u += c1;
            v += s1;
            ++first;
        }
        if (first > last) {
            continue;
        }
        uint32_t lu = u + static_cast<uint32_t>(last - first) * c1;
        uint32_t lv = v + static_cast<uint32_t>(last - first) * s1;
        while (!inside(lu, lv)) { // stops at `first` at the latest
            lu -= c1;
            lv -= s1;
            --last;
        }
        run(dst + first, last - first + 1, static_cast<int32_t>(u), static_cast<int32_t>(v), du,
            dv);
    }
}

// A run one pixel at a time: plot(destination, source) writes a non-key pixel.
template <typename Pixel, typename Plot>
inline void PlotRun(Pixel* dst, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv,
                    const Pixel* pixels, int32_t width, Pixel key, Plot plot) {
    const uint32_t w = static_cast<uint32_t>(width);
    // The step after the last pixel may leave 32 bits: the positions wrap.
    uint32_t uu = static_cast<uint32_t>(u);
    uint32_t vv = static_cast<uint32_t>(v);
    for (int32_t k = 0; k < n;
         ++k, uu += static_cast<uint32_t>(du), vv += static_cast<uint32_t>(dv)) {
        const uint32_t ui = static_cast<uint32_t>(static_cast<int32_t>(uu) >> 16);
        const uint32_t vi = static_cast<uint32_t>(static_cast<int32_t>(vv) >> 16);
        const Pixel p = pixels[vi * w + ui];
        if (p != key) {
            plot(dst[k], p);
        }
    }
}
