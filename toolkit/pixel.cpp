// The whole-frame operations and the keyed blit on 16-bit frames.
//
// The frame loops run the widest form of fade16.h that the processor has
// (AVX-512BW, AVX2, SSE2 or portable code); all give the pixels of the
// spread-multiply form.
#include "toolkit/pixel.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/fade16.h"
#include "toolkit/internal.h"

void FadeFrame(uint16_t* frame, uint32_t weight) {
    assert(weight <= FullWeight);
    Fade16Chosen().fadeFrom(frame, frame, FramePixelCount, weight);
}

void FadeFrameFrom(uint16_t* frame, const uint16_t* source, uint32_t weight) {
    assert(weight <= FullWeight);
    Fade16Chosen().fadeFrom(frame, source, FramePixelCount, weight);
}

void ShadeFrame(uint16_t* frame, const uint8_t* weights) {
#ifndef NDEBUG
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        assert(weights[i] <= FullWeight);
    }
#endif
    Fade16Chosen().shade(frame, weights, FramePixelCount);
}

void CrossFade(uint16_t* a, const uint16_t* b, uint32_t weight) {
    assert(weight <= FullWeight);
    Fade16Chosen().crossFade(a, b, FramePixelCount, weight);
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

// Two entries in one 64-bit word are the bytes u, v, 0, 0, u, v, 0, 0 (upper
// halves masked off); a byte-wise add without carries between bytes wraps u
// and v on their own. The two texels go out in one 32-bit store, the first in
// the low half (right on big-endian machines too: entries and texels swap).
void DrawTextureMapPortable(uint16_t* frame, const uint16_t* texture, const uint32_t* map,
                            uint8_t du, uint8_t dv) {
    const uint64_t one = (static_cast<uint64_t>(dv) << 8) | du;
    const uint64_t offset = one | (one << 32);
    const uint64_t low7 = 0x00007F7F00007F7Full;
    const uint64_t top = 0x0000808000008080ull;
    for (int32_t i = 0; i < FramePixelCount; i += 2) {
        uint64_t m;
        std::memcpy(&m, map + i, sizeof m);
        const uint64_t index = ((m & low7) + (offset & low7)) ^ ((m ^ offset) & top);
        const uint32_t pair = static_cast<uint32_t>(texture[static_cast<uint32_t>(index)]) |
                              (static_cast<uint32_t>(texture[index >> 32]) << 16);
        std::memcpy(frame + i, &pair, sizeof pair);
    }
}

void DrawTextureMap(uint16_t* frame, const uint16_t* texture, const uint32_t* map, uint8_t du,
                    uint8_t dv) {
#if defined(__SSE2__)
    // Eight entries per step: the byte-wise add (paddb) wraps u and v of four
    // entries at once, the indices come out two per 64-bit move, and the
    // texels are inserted straight from memory into one 16-byte store.
    const __m128i wrap = _mm_set1_epi32(0xFFFF);
    const __m128i offset = _mm_and_si128(_mm_set1_epi32((dv << 8) | du), wrap);
    for (int32_t i = 0; i < FramePixelCount; i += 8) {
        const __m128i m0 =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i)), wrap);
        const __m128i m1 =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i + 4)), wrap);
        const __m128i i0 = _mm_add_epi8(m0, offset);
        const __m128i i1 = _mm_add_epi8(m1, offset);
        const uint64_t a = static_cast<uint64_t>(_mm_cvtsi128_si64(i0));
        const uint64_t b = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(i0, i0)));
        const uint64_t c = static_cast<uint64_t>(_mm_cvtsi128_si64(i1));
        const uint64_t d = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(i1, i1)));
        __m128i t = _mm_cvtsi32_si128(texture[static_cast<uint32_t>(a)]);
        t = _mm_insert_epi16(t, texture[a >> 32], 1);
        t = _mm_insert_epi16(t, texture[static_cast<uint32_t>(b)], 2);
        t = _mm_insert_epi16(t, texture[b >> 32], 3);
        t = _mm_insert_epi16(t, texture[static_cast<uint32_t>(c)], 4);
        t = _mm_insert_epi16(t, texture[c >> 32], 5);
        t = _mm_insert_epi16(t, texture[static_cast<uint32_t>(d)], 6);
        t = _mm_insert_epi16(t, texture[d >> 32], 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), t);
    }
#else
    DrawTextureMapPortable(frame, texture, map, du, dv);
#endif
}
