// RGB565 pixel arithmetic and the plain whole-frame and rectangle operations
// on 16-bit frames: weighting, fades, shading, cross-fades, keyed blits and
// texture mapping through a per-pixel coordinate table.
//
// Every operation works on caller-owned memory, allocates nothing, keeps no
// state and cannot fail. A frame is always 320 x 200 pixels, rows back to back
// (pixel (x, y) is element y * 320 + x), whatever the sizes of the pictures
// drawn into it. All operations are for the drawing thread only (they share
// no state, so separate frames may be drawn on separate threads).
#pragma once

#include <cassert>
#include <cstdint>

// Frame geometry every toolkit operation assumes.
inline constexpr int32_t FrameRowPixels = 320;
inline constexpr int32_t FrameRowCount = 200;
inline constexpr int32_t FramePixelCount = FrameRowPixels * FrameRowCount; // 64000

// A picture pixel with exactly this value is transparent to every keyed blit.
inline constexpr uint16_t KeyColour16 = 0xF81F;

// The largest weight: weights run 0..32 and scale a channel by weight / 32.
inline constexpr uint32_t FullWeight = 32;

// A loaded image: width x height pixels, row-major, rows back to back (the
// pitch is width pixels, 2 * width bytes). The caller owns the pixels.
struct Picture {
    uint16_t* pixels;
    uint16_t width;
    uint16_t height;
};

// Scales each channel of an RGB565 pixel by weight / 32, truncating:
// R' = R*w >> 5, B' = B*w >> 5, G' = (G*w >> 6) << 1 (green keeps five bits,
// so its lowest bit is 0 for every weight, 32 included). One 32x32->64-bit
// multiply on the three channels spread apart. weight must be 0..32.
inline uint16_t Weight565(uint16_t pixel, uint32_t weight) {
    assert(weight <= FullWeight);
    const uint32_t p = pixel;
    const uint32_t spread = (p + (p << 21)) & 0xFC00F81Fu;
    const uint64_t product = static_cast<uint64_t>(spread) * weight;
    const uint32_t lo = static_cast<uint32_t>(product);
    const uint32_t hi = static_cast<uint32_t>(product >> 32);
    return static_cast<uint16_t>(((lo >> 5) & 0xF81Fu) + (hi << 6));
}

// The same result channel by channel (the form the vector loops build on).
// weight must be 0..32.
inline uint16_t Weight565Channels(uint16_t pixel, uint32_t weight) {
    assert(weight <= FullWeight);
    const uint32_t r = ((pixel >> 11) * weight) >> 5;
    const uint32_t g = (((pixel >> 5) & 63u) * weight) >> 6;
    const uint32_t b = ((pixel & 31u) * weight) >> 5;
    return static_cast<uint16_t>((r << 11) | (g << 6) | b);
}

// frame[i] := Weight565(frame[i], weight) for all 64000 pixels.
void FadeFrame(uint16_t* frame, uint32_t weight);

// frame[i] := Weight565(source[i], weight) for all 64000 pixels. frame and
// source are distinct 64000-pixel pictures.
void FadeFrameFrom(uint16_t* frame, const uint16_t* source, uint32_t weight);

// frame[i] := Weight565(frame[i], weights[i]); weights holds 64000 bytes of
// 0..32 in frame order.
void ShadeFrame(uint16_t* frame, const uint8_t* weights);

// a[i] := Weight565(a[i], weight) + Weight565(b[i], 32 - weight) for all
// 64000 pixels. The channel sums never carry: weight 32 keeps a, 0 takes b
// (green's lowest bit cleared either way). a and b are distinct pictures.
void CrossFade(uint16_t* a, const uint16_t* b, uint32_t weight);

// Copies the picture's non-key pixels with its top-left corner at frame pixel
// (x, y). Pixels that fall outside the frame are skipped, so any x and y are
// safe (a picture wholly outside draws nothing).
void BlitKeyed(uint16_t* frame, Picture picture, int32_t x, int32_t y);

// Fills all 64000 frame pixels from a 256 x 256 texture (texel (u, v) is
// element v * 256 + u) through a map of 64000 entries in frame order whose
// bits 0..7 are u and bits 8..15 are v (higher bits ignored):
// frame[i] := texture[((v + dv) mod 256) * 256 + (u + du) mod 256].
void DrawTextureMap(uint16_t* frame, const uint16_t* texture, const uint32_t* map, uint8_t du,
                    uint8_t dv);
