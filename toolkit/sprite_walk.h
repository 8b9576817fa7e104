// Internal to the toolkit: the pixel walk of a rotated sprite, shared by the
// 16-bit and 32-bit draws and their blends.
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/pixel.h"
#include "toolkit/sprites.h"

// Walks the planned box row by row. At box column i of row j the picture
// position is start + j * columnStep + (i + 1) * rowStep (the step comes before
// the sample), all in wrapping 32-bit arithmetic; a pixel is drawn only when it
// lies inside both the picture and the frame and is not the key. Box columns
// and rows outside the frame are skipped as whole ranges: their pixels would
// be clipped anyway, and the positions of the rest are formed directly.
// plot(destination, source) writes one pixel.
template <typename Pixel, typename Plot>
inline void WalkRotatedSprite(Pixel* frame, const Pixel* pixels, int32_t width, int32_t height,
                              const RotatedSpriteWalk& walk, Pixel key, Plot plot) {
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
    for (int64_t j = firstRow; j < endRow; ++j) {
        const uint32_t row = static_cast<uint32_t>(j);
        uint32_t u = static_cast<uint32_t>(walk.startU) + row * c2 + skip * c1;
        uint32_t v = static_cast<uint32_t>(walk.startV) + row * s2 + skip * s1;
        Pixel* dst = frame + (walk.top + j) * FrameRowPixels + x0;
        for (int32_t i = 0; i < count; ++i) {
            u += c1;
            v += s1;
            const uint32_t ui = static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
            const uint32_t vi = static_cast<uint32_t>(static_cast<int32_t>(v) >> 16);
            if (ui < w && vi < h) {
                const Pixel p = pixels[vi * w + ui];
                if (p != key) {
                    plot(dst[i], p);
                }
            }
        }
    }
}
