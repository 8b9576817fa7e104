// The whole-frame operations and the keyed blit on 16-bit frames.
//
// The frame loops weight eight pixels at a time with SSE2 (the x86-64
// baseline) and fall back to the channel form of Weight565 elsewhere; both
// give the pixels of the spread-multiply form.
#include "toolkit/pixel.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/internal.h"

#if defined(__SSE2__)
namespace {

// Eight pixels per step, two unsigned high-half multiplies by w << 11 for a
// weight w below 32:
//   hi(R << 11 | B, w << 11) = R*w << 6 | B*w >> 5: bits 11..15 are
//   R*w >> 5 in place, bits 0..4 are B*w >> 5, bits 6..10 are dropped;
//   hi(G << 5, w << 11) = G*w, whose bits 6..10 are G's result in place.
// Weight 32 does not fit 16 bits as w << 11; it only clears green's lowest bit.
inline __m128i WeighBelow32(__m128i p, __m128i w11) {
    const __m128i redBlue = _mm_set1_epi16(static_cast<int16_t>(0xF81F));
    const __m128i rb = _mm_mulhi_epu16(_mm_and_si128(p, redBlue), w11);
    const __m128i g = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x07E0)), w11);
    return _mm_or_si128(_mm_and_si128(rb, redBlue), _mm_and_si128(g, _mm_set1_epi16(0x07C0)));
}

inline __m128i WeighFull(__m128i p) {
    return _mm_and_si128(p, _mm_set1_epi16(static_cast<int16_t>(0xFFDF)));
}

inline __m128i Load8(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(uint16_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Weight11(uint32_t weight) {
    return _mm_set1_epi16(static_cast<int16_t>(weight << 11));
}

} // namespace

void FadeFrame(uint16_t* frame, uint32_t weight) {
    FadeFrameFrom(frame, frame, weight);
}

// Also serves FadeFrame in place: each step reads its pixels before it writes them.
void FadeFrameFrom(uint16_t* frame, const uint16_t* source, uint32_t weight) {
    assert(weight <= FullWeight);
    if (weight == FullWeight) {
        for (int32_t i = 0; i < FramePixelCount; i += 8) {
            Store8(frame + i, WeighFull(Load8(source + i)));
        }
        return;
    }
    const __m128i w = Weight11(weight);
    for (int32_t i = 0; i < FramePixelCount; i += 8) {
        Store8(frame + i, WeighBelow32(Load8(source + i), w));
    }
}

namespace {

// Weight565 for weights up to 32 in 16-bit lanes, with w << 10 (which fits
// for 32): hi(R << 11, w << 10) = R*w << 5, hi(G << 5, w << 10) = G*w >> 1 and
// hi(2B, w << 10) = B*w >> 5, so red and green come out one bit low. One
// multiply more than WeighBelow32.
inline __m128i WeighUpTo32(__m128i p, __m128i w10) {
    const __m128i r = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(-2048)), w10);
    const __m128i g = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x07E0)), w10);
    const __m128i b = _mm_mulhi_epu16(_mm_and_si128(_mm_add_epi16(p, p), _mm_set1_epi16(62)), w10);
    const __m128i rg = _mm_or_si128(_mm_and_si128(r, _mm_set1_epi16(0x7C00)),
                                    _mm_and_si128(g, _mm_set1_epi16(0x03E0)));
    return _mm_or_si128(_mm_add_epi16(rg, rg), b);
}

} // namespace

// Sixteen pixels per step. Blocks without a weight of 32 (all of them in
// the usual shade tables, whose weights stop at 31) take the cheaper form.
void ShadeFrame(uint16_t* frame, const uint8_t* weights) {
#ifndef NDEBUG
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        assert(weights[i] <= FullWeight);
    }
#endif
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi8(static_cast<char>(FullWeight));
    for (int32_t i = 0; i < FramePixelCount; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
        const __m128i p0 = Load8(frame + i);
        const __m128i p1 = Load8(frame + i + 8);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, full)) == 0) {
            // The weight byte in the high half of a lane is w << 8.
            const __m128i w0 = _mm_slli_epi16(_mm_unpacklo_epi8(zero, bytes), 3);
            const __m128i w1 = _mm_slli_epi16(_mm_unpackhi_epi8(zero, bytes), 3);
            Store8(frame + i, WeighBelow32(p0, w0));
            Store8(frame + i + 8, WeighBelow32(p1, w1));
        } else {
            const __m128i w0 = _mm_slli_epi16(_mm_unpacklo_epi8(bytes, zero), 10);
            const __m128i w1 = _mm_slli_epi16(_mm_unpackhi_epi8(bytes, zero), 10);
            Store8(frame + i, WeighUpTo32(p0, w0));
            Store8(frame + i + 8, WeighUpTo32(p1, w1));
        }
    }
}

void CrossFade(uint16_t* a, const uint16_t* b, uint32_t weight) {
    assert(weight <= FullWeight);
    if (weight == FullWeight || weight == 0) { // one side weighs nothing
        FadeFrameFrom(a, weight == 0 ? b : a, FullWeight);
        return;
    }
    const __m128i wa = Weight11(weight);
    const __m128i wb = Weight11(FullWeight - weight);
    for (int32_t i = 0; i < FramePixelCount; i += 8) {
        // The channel sums stay within their fields: a plain add never carries.
        Store8(a + i,
               _mm_add_epi16(WeighBelow32(Load8(a + i), wa), WeighBelow32(Load8(b + i), wb)));
    }
}

#else

void FadeFrame(uint16_t* frame, uint32_t weight) {
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        frame[i] = Weight565Channels(frame[i], weight);
    }
}

void FadeFrameFrom(uint16_t* frame, const uint16_t* source, uint32_t weight) {
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        frame[i] = Weight565Channels(source[i], weight);
    }
}

void ShadeFrame(uint16_t* frame, const uint8_t* weights) {
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        frame[i] = Weight565Channels(frame[i], weights[i]);
    }
}

void CrossFade(uint16_t* a, const uint16_t* b, uint32_t weight) {
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        a[i] = static_cast<uint16_t>(Weight565Channels(a[i], weight) +
                                     Weight565Channels(b[i], FullWeight - weight));
    }
}

#endif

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
