// The 32-bit family's run kernels: portable forms, and SSE2 forms that work on
// four pixels at a time (a byte scaled by f <= 256 is one 16-bit multiply and
// shift, exactly the table's (k * f) >> 8).
#include "toolkit/channels32.h"

#include <cstring>

#include "toolkit/saturate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// True when `table` is exactly (k * factor) >> 8 for a factor the SSE2
// multiply serves.
[[maybe_unused]] bool HoldsFormula(const uint8_t* table, int32_t factor) {
    if (factor < 0 || factor > 256) {
        return false;
    }
    for (int32_t k = 0; k < 256; ++k) {
        if (table[k] != static_cast<uint8_t>((k * factor) >> 8)) {
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
inline __m128i Load4(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store4(uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Each byte k := (k * f) >> 8, for f <= 256: a byte moved to the top of its
// 16-bit lane and multiplied keeps (k * 256 * f) >> 16 in the lane's high half.
inline __m128i ScaleBytes(__m128i v, __m128i f) {
    const __m128i even = _mm_mulhi_epu16(_mm_slli_epi16(v, 8), f);
    const __m128i odd = _mm_mulhi_epu16(_mm_andnot_si128(_mm_set1_epi16(0x00FF), v), f);
    return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}
#endif

} // namespace

// ---- portable -------------------------------------------------------------

void MapBytesRunPortable(uint32_t* dst, const uint32_t* src, size_t n, const uint8_t* a) {
    for (size_t i = 0; i < n; ++i) {
        dst[i] = MapPixel32(a, src[i]);
    }
}

void MixBytesRunPortable(uint32_t* a, const uint32_t* b, size_t n, const uint8_t* tableA,
                         const uint8_t* tableB) {
    // The sums stay below 255, so they never carry into the next byte.
    for (size_t i = 0; i < n; ++i) {
        a[i] = MapPixel32(tableA, a[i]) + MapPixel32(tableB, b[i]);
    }
}

void AddSaturateRunPortable(uint32_t* dst, const uint32_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (src[i] != 0) {
            dst[i] = AddColours32(dst[i], src[i]);
        }
    }
}

void AddSaturateBytesRunPortable(uint32_t* dst, const uint32_t* src, size_t n) {
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        uint64_t d;
        uint64_t s;
        std::memcpy(&d, dst + i, 8);
        std::memcpy(&s, src + i, 8);
        d = AddSaturateBytesPortable(d, s);
        std::memcpy(dst + i, &d, 8);
    }
    if (i < n) {
        dst[i] = static_cast<uint32_t>(AddSaturateBytesPortable(dst[i], src[i]));
    }
}

// ---- fastest ----------------------------------------------------------------

#if defined(__SSE2__)

void MapBytesRun(uint32_t* dst, const uint32_t* src, size_t n, const uint8_t* a, int32_t factor) {
    if (!HoldsFormula(a, factor)) {
        MapBytesRunPortable(dst, src, n, a);
        return;
    }
    const __m128i f = _mm_set1_epi16(static_cast<int16_t>(factor));
    const __m128i colours = _mm_set1_epi32(static_cast<int32_t>(ColourBytes));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Store4(dst + i, _mm_and_si128(ScaleBytes(Load4(src + i), f), colours));
    }
    MapBytesRunPortable(dst + i, src + i, n - i, a);
}

void MixBytesRun(uint32_t* a, const uint32_t* b, size_t n, const uint8_t* tableA, int32_t factorA,
                 const uint8_t* tableB, int32_t factorB) {
    // Factors above 256 in all could carry from one byte into the next in the
    // table form; the vector form would saturate instead.
    if (factorA + factorB > 256 || !HoldsFormula(tableA, factorA) ||
        !HoldsFormula(tableB, factorB)) {
        MixBytesRunPortable(a, b, n, tableA, tableB);
        return;
    }
    const __m128i fa = _mm_set1_epi16(static_cast<int16_t>(factorA));
    const __m128i fb = _mm_set1_epi16(static_cast<int16_t>(factorB));
    const __m128i colours = _mm_set1_epi32(static_cast<int32_t>(ColourBytes));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Each byte's two terms add to less than 256: no carry between bytes.
        const __m128i sum =
            _mm_add_epi8(ScaleBytes(Load4(a + i), fa), ScaleBytes(Load4(b + i), fb));
        Store4(a + i, _mm_and_si128(sum, colours));
    }
    MixBytesRunPortable(a + i, b + i, n - i, tableA, tableB);
}

void AddSaturateRun(uint32_t* dst, const uint32_t* src, size_t n) {
    const __m128i colours = _mm_set1_epi32(static_cast<int32_t>(ColourBytes));
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i d = Load4(dst + i);
        const __m128i s = Load4(src + i);
        // The colours saturate and the top byte is the source's; where the
        // source is 0 the colours are the frame's already, and its top byte
        // is put back.
        const __m128i sum = _mm_adds_epu8(_mm_and_si128(d, colours), s);
        const __m128i skipped = _mm_and_si128(_mm_cmpeq_epi32(s, _mm_setzero_si128()), d);
        Store4(dst + i, _mm_or_si128(sum, skipped));
    }
    AddSaturateRunPortable(dst + i, src + i, n - i);
}

void AddSaturateBytesRun(uint32_t* dst, const uint32_t* src, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Store4(dst + i, _mm_adds_epu8(Load4(dst + i), Load4(src + i)));
    }
    AddSaturateBytesRunPortable(dst + i, src + i, n - i);
}

#else

void MapBytesRun(uint32_t* dst, const uint32_t* src, size_t n, const uint8_t* a, int32_t) {
    MapBytesRunPortable(dst, src, n, a);
}
void MixBytesRun(uint32_t* a, const uint32_t* b, size_t n, const uint8_t* tableA, int32_t,
                 const uint8_t* tableB, int32_t) {
    MixBytesRunPortable(a, b, n, tableA, tableB);
}
void AddSaturateRun(uint32_t* dst, const uint32_t* src, size_t n) {
    AddSaturateRunPortable(dst, src, n);
}
void AddSaturateBytesRun(uint32_t* dst, const uint32_t* src, size_t n) {
    AddSaturateBytesRunPortable(dst, src, n);
}

#endif
