// The whole-frame operations and the keyed blit on 16-bit frames.
//
// The frame loops use the channel form of Weight565: it vectorises on 16-bit
// lanes and gives the same pixels as the spread-multiply form. Each loop is
// also built for AVX2 and picked at load time; both builds give equal frames.
#include "toolkit/pixel.h"

#include "toolkit/clip.h"

TOOLKIT_WIDE void FadeFrame(uint16_t* frame, uint32_t weight) {
    assert(weight <= FullWeight);
    const uint16_t w = static_cast<uint16_t>(weight);
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        const uint16_t p = frame[i];
        const uint16_t r = static_cast<uint16_t>(((p >> 11) * w) >> 5);
        const uint16_t g = static_cast<uint16_t>((((p >> 5) & 63) * w) >> 6);
        const uint16_t b = static_cast<uint16_t>(((p & 31) * w) >> 5);
        frame[i] = static_cast<uint16_t>((r << 11) | (g << 6) | b);
    }
}

TOOLKIT_WIDE void FadeFrameFrom(uint16_t* __restrict frame, const uint16_t* __restrict source,
                                uint32_t weight) {
    assert(weight <= FullWeight);
    const uint16_t w = static_cast<uint16_t>(weight);
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        const uint16_t p = source[i];
        const uint16_t r = static_cast<uint16_t>(((p >> 11) * w) >> 5);
        const uint16_t g = static_cast<uint16_t>((((p >> 5) & 63) * w) >> 6);
        const uint16_t b = static_cast<uint16_t>(((p & 31) * w) >> 5);
        frame[i] = static_cast<uint16_t>((r << 11) | (g << 6) | b);
    }
}

TOOLKIT_WIDE void ShadeFrame(uint16_t* __restrict frame, const uint8_t* __restrict weights) {
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        assert(weights[i] <= FullWeight);
        const uint16_t p = frame[i];
        const uint16_t w = weights[i];
        const uint16_t r = static_cast<uint16_t>(((p >> 11) * w) >> 5);
        const uint16_t g = static_cast<uint16_t>((((p >> 5) & 63) * w) >> 6);
        const uint16_t b = static_cast<uint16_t>(((p & 31) * w) >> 5);
        frame[i] = static_cast<uint16_t>((r << 11) | (g << 6) | b);
    }
}

TOOLKIT_WIDE void CrossFade(uint16_t* __restrict a, const uint16_t* __restrict b, uint32_t weight) {
    assert(weight <= FullWeight);
    const uint16_t wa = static_cast<uint16_t>(weight);
    const uint16_t wb = static_cast<uint16_t>(FullWeight - weight);
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        const uint16_t p = a[i];
        const uint16_t q = b[i];
        // Each channel sum stays within its field, so the fields are joined
        // only after adding.
        const uint16_t r = static_cast<uint16_t>((((p >> 11) * wa) >> 5) + (((q >> 11) * wb) >> 5));
        const uint16_t g =
            static_cast<uint16_t>(((((p >> 5) & 63) * wa) >> 6) + ((((q >> 5) & 63) * wb) >> 6));
        const uint16_t bl = static_cast<uint16_t>((((p & 31) * wa) >> 5) + (((q & 31) * wb) >> 5));
        a[i] = static_cast<uint16_t>((r << 11) | (g << 6) | bl);
    }
}

void BlitKeyed(uint16_t* frame, Picture picture, int32_t x, int32_t y) {
    const ClipSpan span = ClipRect(x, y, picture.width, picture.height);
    for (int32_t r = span.firstRow; r < span.endRow; ++r) {
        const uint16_t* src = picture.pixels + r * picture.width;
        uint16_t* dst = frame + (y + r) * FrameRowPixels;
        for (int32_t k = span.firstColumn; k < span.endColumn; ++k) {
            const uint16_t p = src[k];
            if (p != KeyColour16) {
                dst[x + k] = p;
            }
        }
    }
}

TOOLKIT_WIDE void DrawTextureMap(uint16_t* __restrict frame, const uint16_t* __restrict texture,
                                 const uint32_t* __restrict map, uint8_t du, uint8_t dv) {
    // u and v wrap separately, so the offset is added to each byte on its own.
    const uint32_t offsetV = static_cast<uint32_t>(dv) << 8;
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        const uint32_t m = map[i];
        const uint32_t index = (((m & 0xFF00u) + offsetV) & 0xFF00u) | ((m + du) & 0xFFu);
        frame[i] = texture[index];
    }
}
