// Internal to the toolkit: clipping a picture's rectangle to the 320 x 200
// frame, and the portable texture mapping that machines without SSE2 use
// (built everywhere, so that its tests run everywhere).
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/pixel.h"

// The picture columns [firstColumn, endColumn) and rows [firstRow, endRow)
// that land inside the frame; empty (end <= first) when none do.
struct ClipSpan {
    int32_t firstColumn;
    int32_t endColumn;
    int32_t firstRow;
    int32_t endRow;
};

// For a width x height rectangle with its top-left corner at frame (x, y).
// Exact for any x, y: the sums are formed in 64 bits.
inline ClipSpan ClipRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int64_t x64 = x;
    const int64_t y64 = y;
    ClipSpan s;
    s.firstColumn = static_cast<int32_t>(std::clamp<int64_t>(-x64, 0, width));
    s.endColumn = static_cast<int32_t>(std::clamp<int64_t>(FrameRowPixels - x64, 0, width));
    s.firstRow = static_cast<int32_t>(std::clamp<int64_t>(-y64, 0, height));
    s.endRow = static_cast<int32_t>(std::clamp<int64_t>(FrameRowCount - y64, 0, height));
    return s;
}

// DrawTextureMap in plain integer code; the same frame as DrawTextureMap.
void DrawTextureMapPortable(uint16_t* frame, const uint16_t* texture, const uint32_t* map,
                            uint8_t du, uint8_t dv);
