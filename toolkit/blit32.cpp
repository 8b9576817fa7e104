// The stretched and blended 16-bit blits and the 32-bit blit family.
//
// Index:
//   ChannelTables and their requests
//   stretched walk (shared by every stretched member)
//   16-bit members
//   32-bit whole-picture mixes
//   32-bit keyed, stretched and rotated members
//   additive blits
#include "toolkit/blit32.h"

#include <algorithm>

#include "framework/shared_state.h"
#include "toolkit/channels32.h"
#include "toolkit/internal.h"
#include "toolkit/sprite_walk.h"

// ---- ChannelTables --------------------------------------------------------

ChannelTableSet ChannelTables = {{}, {}, -1, -1};

namespace {

void BuildChannelTable(uint8_t* table, int32_t factor) {
    for (int32_t k = 0; k < 256; ++k) {
        table[k] = static_cast<uint8_t>((k * factor) >> 8);
    }
}

} // namespace

void RequestTableA(int32_t factor) {
    if (ChannelTables.factorA != factor) {
        BuildChannelTable(ChannelTables.a, factor);
        ChannelTables.factorA = factor;
    }
}

void RequestTableB(int32_t factor) {
    if (ChannelTables.factorB != factor) {
        BuildChannelTable(ChannelTables.b, factor);
        ChannelTables.factorB = factor;
    }
}

namespace {

// A[first] + B[second] per colour byte; the sums stay below 255, so they never carry.
inline uint32_t MixBytes(uint32_t first, uint32_t second) {
    return MapPixel32(ChannelTables.a, first) + MapPixel32(ChannelTables.b, second);
}

// ---- stretched walk -------------------------------------------------------

// Output pixel (i, j) of an outW x outH stretch at frame (x, y) shows picture
// pixel (i * stepX >> 8, j * stepY >> 8), the steps truncated from the
// double-precision quotients. Output pixels outside the frame are skipped;
// the positions of the rest are formed directly, which equals stepping.
// The row start uses the full product, so pictures of any size are served.
template <typename Pixel, typename Plot>
inline void WalkStretched(Pixel* frame, const Pixel* pixels, int32_t width, int32_t height,
                          int32_t x, int32_t y, int32_t outW, int32_t outH, Plot plot) {
    if (outW < 1 || outH < 1 || width < 1 || height < 1) {
        return; // an empty picture has no pixel to show
    }
    const uint32_t stepX = static_cast<uint32_t>(static_cast<double>(width) / outW * 256.0);
    const uint32_t stepY = static_cast<uint32_t>(static_cast<double>(height) / outH * 256.0);
    const ClipSpan span = ClipRect(x, y, outW, outH);
    for (int32_t j = span.firstRow; j < span.endRow; ++j) {
        const Pixel* src = pixels + ((static_cast<uint32_t>(j) * stepY) >> 8) * width;
        Pixel* dst = frame + (y + j) * FrameRowPixels;
        uint32_t u = static_cast<uint32_t>(span.firstColumn) * stepX;
        for (int32_t i = span.firstColumn; i < span.endColumn; ++i) {
            plot(dst[x + i], src[u >> 8]);
            u += stepX;
        }
    }
}

// A keyed copy of the whole picture at (x, y), clipped to the frame.
template <typename Pixel, typename Plot>
inline void WalkKeyed(Pixel* frame, const Pixel* pixels, int32_t width, int32_t height, int32_t x,
                      int32_t y, Pixel key, Plot plot) {
    const ClipSpan span = ClipRect(x, y, width, height);
    for (int32_t r = span.firstRow; r < span.endRow; ++r) {
        const Pixel* src = pixels + r * width;
        Pixel* dst = frame + (y + r) * FrameRowPixels;
        for (int32_t k = span.firstColumn; k < span.endColumn; ++k) {
            const Pixel p = src[k];
            if (p != key) {
                plot(dst[x + k], p);
            }
        }
    }
}

} // namespace

// ---- 16-bit members -------------------------------------------------------

void BlitKeyedScaled(uint16_t* frame, Picture picture, int32_t x, int32_t y, int32_t outW,
                     int32_t outH) {
    WalkStretched(frame, picture.pixels, picture.width, picture.height, x, y, outW, outH,
                  [](uint16_t& d, uint16_t p) {
                      if (p != KeyColour16) {
                          d = p;
                      }
                  });
}

void BlitKeyedBlend(uint16_t* frame, Picture picture, int32_t x, int32_t y, uint32_t weight) {
    assert(weight <= FullWeight);
    const uint32_t back = FullWeight - weight;
    WalkKeyed(frame, picture.pixels, picture.width, picture.height, x, y, KeyColour16,
              [weight, back](uint16_t& d, uint16_t p) {
                  d = static_cast<uint16_t>(Weight565(p, weight) + Weight565(d, back));
              });
}

void BlitKeyedScaledBlend(uint16_t* frame, Picture picture, int32_t x, int32_t y, int32_t outW,
                          int32_t outH, uint32_t weight) {
    assert(weight <= FullWeight);
    const uint32_t back = FullWeight - weight;
    WalkStretched(frame, picture.pixels, picture.width, picture.height, x, y, outW, outH,
                  [weight, back](uint16_t& d, uint16_t p) {
                      if (p != KeyColour16) {
                          d = static_cast<uint16_t>(Weight565(p, weight) + Weight565(d, back));
                      }
                  });
}

// ---- 32-bit whole-picture mixes -------------------------------------------

void ScaleChannels32(uint32_t* picture, int32_t factor) {
    RequestTableA(factor);
    MapBytesRun(picture, picture, FramePixelCount, ChannelTables.a, factor);
}

void ScaleChannelsCopy32(uint32_t* destination, const uint32_t* source, int32_t factor) {
    RequestTableA(factor);
    MapBytesRun(destination, source, FramePixelCount, ChannelTables.a, factor);
}

void CrossFade32(uint32_t* a, const uint32_t* b, int32_t f) {
    RequestTableA(f);
    RequestTableB(255 - f);
    MixBytesRun(a, b, FramePixelCount, ChannelTables.a, f, ChannelTables.b, 255 - f);
}

// ---- 32-bit keyed, stretched and rotated members ----------------------------

void BlitKeyed32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y) {
    WalkKeyed(frame, picture.pixels, picture.width, picture.height, x, y, KeyColour32,
              [](uint32_t& d, uint32_t p) { d = p; });
}

void BlitKeyedScaled32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t outW,
                       int32_t outH) {
    WalkStretched(frame, picture.pixels, picture.width, picture.height, x, y, outW, outH,
                  [](uint32_t& d, uint32_t p) {
                      if (p != KeyColour32) {
                          d = p;
                      }
                  });
}

void DrawRotatedSprite32(uint32_t* frame, Picture32 picture, int32_t cx, int32_t cy, uint8_t angle,
                         float zoom) {
    const RotatedSpriteWalk walk =
        PlanRotatedSprite(picture.width, picture.height, cx, cy, angle, zoom);
    WalkRotatedSprite(
        frame, picture.width, picture.height, walk,
        [picture](uint32_t* dst, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
            PlotRun(dst, n, u, v, du, dv, static_cast<const uint32_t*>(picture.pixels),
                    picture.width, KeyColour32, [](uint32_t& d, uint32_t p) { d = p; });
        });
}

void BlitKeyedBlend32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t f) {
    RequestTableA(f);
    RequestTableB(255 - f);
    WalkKeyed(frame, picture.pixels, picture.width, picture.height, x, y, KeyColour32,
              [](uint32_t& d, uint32_t p) { d = MixBytes(p, d); });
}

void BlitKeyedScaledBlend32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t outW,
                            int32_t outH, int32_t f) {
    RequestTableA(f);
    RequestTableB(255 - f);
    WalkStretched(frame, picture.pixels, picture.width, picture.height, x, y, outW, outH,
                  [](uint32_t& d, uint32_t p) {
                      if (p != KeyColour32) {
                          d = MixBytes(p, d);
                      }
                  });
}

void DrawRotatedSpriteBlend32(uint32_t* frame, Picture32 picture, int32_t cx, int32_t cy,
                              uint8_t angle, float zoom, int32_t f) {
    RequestTableA(f);
    RequestTableB(255 - f);
    const RotatedSpriteWalk walk =
        PlanRotatedSprite(picture.width, picture.height, cx, cy, angle, zoom);
    WalkRotatedSprite(
        frame, picture.width, picture.height, walk,
        [picture](uint32_t* dst, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
            PlotRun(dst, n, u, v, du, dv, static_cast<const uint32_t*>(picture.pixels),
                    picture.width, KeyColour32,
                    [](uint32_t& d, uint32_t p) { d = MixBytes(p, d); });
        });
}

// ---- additive blits -------------------------------------------------------

void BlitAdd32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y) {
    const ClipSpan span = ClipRect(x, y, picture.width, picture.height);
    if (span.endColumn <= span.firstColumn) {
        return;
    }
    // The 64-bit path adds whole pairs; a clipped row may start or end on half
    // a pair, and that pixel gets the same byte add on its own, so runs of any
    // length give what the pairs give.
    const auto run = UseMmx == 0 ? AddSaturateRun : AddSaturateBytesRun;
    const size_t n = static_cast<size_t>(span.endColumn - span.firstColumn);
    for (int32_t r = span.firstRow; r < span.endRow; ++r) {
        run(frame + (y + r) * FrameRowPixels + x + span.firstColumn,
            picture.pixels + r * picture.width + span.firstColumn, n);
    }
}

void BlitAddScaled32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t outW,
                     int32_t outH) {
    WalkStretched(frame, picture.pixels, picture.width, picture.height, x, y, outW, outH,
                  [](uint32_t& d, uint32_t p) {
                      if (p != 0) {
                          d = AddColours32(d, p);
                      }
                  });
}

// Every stretched member clips, so the clipped twin is the same walk.
void BlitAddScaledClipped32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t outW,
                            int32_t outH) {
    BlitAddScaled32(frame, picture, x, y, outW, outH);
}
