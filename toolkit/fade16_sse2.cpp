// The 16-bit family in SSE2 (the x86-64 baseline): eight pixels a step.
#include <emmintrin.h>

#include "toolkit/fade16.h"
#include "toolkit/fade16_loops.h"

namespace {

// Supplies the eight-lane operations that the shared loop templates call; the table at the end
// publishes their three instantiations as one set of kernels.
struct Sse2 {
    using V = __m128i;
    static constexpr size_t Lanes = 8;
    static V Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static void Store(uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static V Set(uint16_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Add(V a, V b) { return _mm_add_epi16(a, b); }
    static V Select(V m, V a, V b) {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }
    static V MulHi(V a, V b) { return _mm_mulhi_epu16(a, b); }
    // Reads exactly eight bytes, one per lane, so the tail's eight-byte weight buffer is not
    // overrun; the upper half becomes zero.
    static V Bytes(const uint8_t* w) { return _mm_loadl_epi64(reinterpret_cast<const V*>(w)); }
    // Weight 31 gives 63488, but 32 would shift out to 0, so Shade calls this only after AnyFull
    // returns false.
    static V Weights11(const uint8_t* w) {
        return _mm_slli_epi16(_mm_unpacklo_epi8(Bytes(w), _mm_setzero_si128()), 11);
    }
    static V Weights10(const uint8_t* w) {
        return _mm_slli_epi16(_mm_unpacklo_epi8(Bytes(w), _mm_setzero_si128()), 10);
    }
    static bool AnyFull(const uint8_t* w) {
        // The zeroed upper eight bytes never equal 32, so only real weights can set mask bits.
        return _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes(w), _mm_set1_epi8(32))) != 0;
    }
};

} // namespace

const Fade16Kernels Fade16Sse2 = {"sse2", fade16::FadeFrom<Sse2>, fade16::Shade<Sse2>,
                                  fade16::CrossFade<Sse2>};
