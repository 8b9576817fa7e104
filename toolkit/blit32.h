// The rest of the blit family: stretched and blended keyed blits on 16-bit
// frames, and the parallel set on frames of 32-bit pixels (0x00RRGGBB), where
// mixing goes through the two byte tables of ChannelTables and the additive
// blit has a 64-bit saturating path chosen by UseMmx.
//
// Frames are 320 x 200 pixels, rows back to back (a 32-bit row is 1280 bytes).
// Every operation skips pixels that fall outside the frame, so any x, y is
// safe. Drawing thread only: the 32-bit mixes share ChannelTables. Nothing
// allocates.
//
// Stretched blits: stepX = trunc(w / outW * 256), stepY = trunc(h / outH * 256)
// (8.8 fixed point); output pixel (i, j) shows picture pixel
// (i * stepX >> 8, j * stepY >> 8). outW and outH must be at least 1.
#pragma once

#include <cstdint>

#include "toolkit/pixel.h"

// A 32-bit picture pixel with exactly this value is transparent to the keyed
// 32-bit blits. The additive blits use no key: black adds nothing.
inline constexpr uint32_t KeyColour32 = 0x00FF00FF;

// A 32-bit image: blue in bits 0..7, green 8..15, red 16..23, bits 24..31
// zero; width x height pixels, row-major (pitch 4 * width bytes).
struct Picture32 {
    uint32_t* pixels;
    uint16_t width;
    uint16_t height;
};

// The shared pair of byte tables of the 32-bit mixes. a[k] = (k * factorA >> 8)
// mod 256 and b[k] = (k * factorB >> 8) mod 256; a factor of -1 means "never
// built", which is how both start.
struct ChannelTableSet {
    uint8_t a[256];
    uint8_t b[256];
    int32_t factorA;
    int32_t factorB;
};
extern ChannelTableSet ChannelTables;

// Make table A (or B) hold factor f, rebuilding it only when its cached factor
// differs. Drawing thread only.
void RequestTableA(int32_t factor);
void RequestTableB(int32_t factor);

// ---- 16-bit members -------------------------------------------------------

// The picture stretched to outW x outH with top-left (x, y); key pixels skipped.
void BlitKeyedScaled(uint16_t* frame, Picture picture, int32_t x, int32_t y, int32_t outW,
                     int32_t outH);

// Like BlitKeyed; a drawn pixel becomes Weight565(p, weight) +
// Weight565(frame pixel, 32 - weight). weight 0..32.
void BlitKeyedBlend(uint16_t* frame, Picture picture, int32_t x, int32_t y, uint32_t weight);

// Stretched and mixed as the two above.
void BlitKeyedScaledBlend(uint16_t* frame, Picture picture, int32_t x, int32_t y, int32_t outW,
                          int32_t outH, uint32_t weight);

// ---- 32-bit members -------------------------------------------------------

// Each colour byte c of the 64000 pixels := A[c] for factor 0..256 (256 keeps
// the picture).
void ScaleChannels32(uint32_t* picture, int32_t factor);

// destination byte := A[source byte], 64000 pixels, factor 0..256; the two
// pictures are distinct.
void ScaleChannelsCopy32(uint32_t* destination, const uint32_t* source, int32_t factor);

// Each colour byte of a := A[byte of a] + B[byte of b], A for factor f (0..255),
// B for 255 - f; 64000 pixels, a and b distinct.
void CrossFade32(uint32_t* a, const uint32_t* b, int32_t f);

// Keyed copy with top-left (x, y).
void BlitKeyed32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y);

// Stretched keyed copy.
void BlitKeyedScaled32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t outW,
                       int32_t outH);

// The rotated sprite of sprites.h on 32-bit pixels with KeyColour32.
void DrawRotatedSprite32(uint32_t* frame, Picture32 picture, int32_t cx, int32_t cy, uint8_t angle,
                         float zoom);

// Keyed; a drawn colour byte := A[picture byte] + B[frame byte], A for f
// (0..255), B for 255 - f.
void BlitKeyedBlend32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t f);

// Stretched, keyed and mixed through the tables.
void BlitKeyedScaledBlend32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t outW,
                            int32_t outH, int32_t f);

// The rotated sprite, mixed through the tables.
void DrawRotatedSpriteBlend32(uint32_t* frame, Picture32 picture, int32_t cx, int32_t cy,
                              uint8_t angle, float zoom, int32_t f);

// Each colour byte := min(255, frame byte + picture byte). With UseMmx set,
// rows go two pixels at a time through a 64-bit unsigned saturating byte add;
// otherwise pixels of 0 are skipped one by one. Both give the same frame for a
// picture of even width whose top bytes are zero.
void BlitAdd32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y);

// Stretched saturating add (one pixel at a time, black skipped).
void BlitAddScaled32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t outW,
                     int32_t outH);

// The same, clipped to the frame (as every member here is).
void BlitAddScaledClipped32(uint32_t* frame, Picture32 picture, int32_t x, int32_t y, int32_t outW,
                            int32_t outH);
