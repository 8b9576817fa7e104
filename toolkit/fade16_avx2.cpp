// The 16-bit family in AVX2: sixteen pixels a step. Built with -mavx2 and
// run only where the processor has it (fade16_forms_x86.cpp).
#include <immintrin.h>

#include "toolkit/fade16.h"
#include "toolkit/fade16_loops.h"

namespace {

// Supplies stateless sixteen-lane operations to the fade16 loop templates, whose three
// instantiations fill the table row at the end. Pixel and weight pointers need no alignment, but
// each load touches a full step: sixteen pixels or sixteen weight bytes.
struct Avx2 {
    using V = __m256i;
    static constexpr size_t Lanes = 16;
    static V Load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static void Store(uint16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static V Set(uint16_t v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    // Chooses bit by bit, not by lane: a where m has 1, b where it has 0.
    static V Select(V m, V a, V b) {
        return _mm256_or_si256(_mm256_and_si256(m, a), _mm256_andnot_si256(m, b));
    }
    static V MulHi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static __m128i Bytes(const uint8_t* w) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    }
    // MulHi by w << 11 yields (x * w) >> 5. Weight 32 would need 65536, which wraps to 0 in the
    // lane; AnyFull detects that weight.
    static V Weights11(const uint8_t* w) {
        return _mm256_slli_epi16(_mm256_cvtepu8_epi16(Bytes(w)), 11);
    }
    static V Weights10(const uint8_t* w) {
        return _mm256_slli_epi16(_mm256_cvtepu8_epi16(Bytes(w)), 10);
    }
    static bool AnyFull(const uint8_t* w) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes(w), _mm_set1_epi8(32))) != 0;
    }
};

} // namespace

const Fade16Kernels Fade16Avx2 = {"avx2", fade16::FadeFrom<Avx2>, fade16::Shade<Avx2>,
                                  fade16::CrossFade<Avx2>};
