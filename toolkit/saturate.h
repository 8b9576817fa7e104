// Internal to the toolkit: the 64-bit unsigned saturating byte add of two
// 32-bit pixels at once, through SSE2 on x86-64 and in portable form elsewhere.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each of the eight bytes := min(255, a byte + b byte), in plain integer code.
inline uint64_t AddSaturateBytesPortable(uint64_t a, uint64_t b) {
    const uint64_t high = 0x8080808080808080ull;
    const uint64_t low7 = (a & ~high) + (b & ~high); // no carry leaves a byte
    const uint64_t sum = low7 ^ ((a ^ b) & high);
    // A byte overflowed when both tops were set, or one was and the low sum carried.
    const uint64_t carry = ((a & b) | ((a | b) & ~sum)) & high;
    return sum | ((carry >> 7) * 0xFF);
}

// Adds the pixel pair at src to the pair at dst with byte saturation; the
// pointers need no alignment.
inline void AddSaturatePair(uint32_t* dst, const uint32_t* src) {
#if defined(__SSE2__)
    const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst));
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_adds_epu8(d, s));
#else
    const uint64_t d = static_cast<uint64_t>(dst[0]) | (static_cast<uint64_t>(dst[1]) << 32);
    const uint64_t s = static_cast<uint64_t>(src[0]) | (static_cast<uint64_t>(src[1]) << 32);
    const uint64_t r = AddSaturateBytesPortable(d, s);
    dst[0] = static_cast<uint32_t>(r);
    dst[1] = static_cast<uint32_t>(r >> 32);
#endif
}
