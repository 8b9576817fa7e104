// The 16-bit family in AVX-512BW: thirty-two pixels a step. Built with
// -mavx512bw and run only where the processor has it (fade16_forms_x86.cpp).
#include <immintrin.h>

#include "toolkit/fade16.h"
#include "toolkit/fade16_loops.h"

namespace {

// Gives the fade16 loop templates their thirty-two-lane operations, and the row at the end
// publishes the three resulting kernels. Nothing here holds state; unaligned pointers are fine,
// though each weight load reads thirty-two bytes.
struct Avx512 {
    using V = __m512i;
    static constexpr size_t Lanes = 32;
    static V Load(const uint16_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint16_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V Set(uint16_t v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    static V Add(V a, V b) { return _mm512_add_epi16(a, b); }
    // 0xCA is the truth table of "m ? a : b" for each bit, so the 32-bit lane size has no effect.
    static V Select(V m, V a, V b) { return _mm512_ternarylogic_epi32(m, a, b, 0xCA); }
    static V MulHi(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    static __m256i Bytes(const uint8_t* w) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
    }
    static V Weights11(const uint8_t* w) {
        return _mm512_slli_epi16(_mm512_cvtepu8_epi16(Bytes(w)), 11);
    }
    // Weight 32 still fits here, as 32768; MulHi then gives (x * w) >> 6, so x = 64 yields 32.
    static V Weights10(const uint8_t* w) {
        return _mm512_slli_epi16(_mm512_cvtepu8_epi16(Bytes(w)), 10);
    }
    // Byte 31 lands in the sign bit of the mask, hence the test against 0 and not for a positive
    // value.
    static bool AnyFull(const uint8_t* w) {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi8(Bytes(w), _mm256_set1_epi8(32))) != 0;
    }
};

} // namespace

const Fade16Kernels Fade16Avx512 = {"avx512bw", fade16::FadeFrom<Avx512>, fade16::Shade<Avx512>,
                                    fade16::CrossFade<Avx512>};
