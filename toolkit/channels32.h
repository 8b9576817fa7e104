// Internal to the toolkit: the whole-run kernels of the 32-bit family (byte
// scaling through table A, the A/B mix, the two saturating adds), each in a
// portable form and, on x86-64, an SSE2 form with equal results. The public
// members in blit32.cpp call the SSE2 form where it is built; the portable
// forms are built everywhere, so that tests compare the two.
// `n` counts pixels; pointers need no alignment; `dst` may equal `src`.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t ColourBytes = 0x00FFFFFFu;

// Each colour byte of p through table t; the top byte becomes 0.
inline uint32_t MapPixel32(const uint8_t* t, uint32_t p) {
    return static_cast<uint32_t>(t[p & 0xFF]) | (static_cast<uint32_t>(t[(p >> 8) & 0xFF]) << 8) |
           (static_cast<uint32_t>(t[(p >> 16) & 0xFF]) << 16);
}

// The saturated colour byte sums of d and p; the top byte is p's. Branch-free:
// a sum above 255 has bit 8 set, which spreads to a full byte.
inline uint32_t AddColours32(uint32_t d, uint32_t p) {
    uint32_t out = p & ~ColourBytes;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sum = ((d >> shift) & 0xFF) + ((p >> shift) & 0xFF);
        out |= ((sum | (0u - (sum >> 8))) & 0xFF) << shift;
    }
    return out;
}

// dst[i] := A[byte] of each colour byte of src[i]; the top byte becomes 0.
void MapBytesRunPortable(uint32_t* dst, const uint32_t* src, size_t n, const uint8_t* a);
// a[i] := A[byte of a[i]] + B[byte of b[i]] per colour byte; the top byte becomes 0.
void MixBytesRunPortable(uint32_t* a, const uint32_t* b, size_t n, const uint8_t* tableA,
                         const uint8_t* tableB);
// The plain additive path: a source pixel 0 leaves dst alone; otherwise each
// colour byte saturates at 255 and the top byte is the source's.
void AddSaturateRunPortable(uint32_t* dst, const uint32_t* src, size_t n);
// The 64-bit path: every byte, the top one too, saturates at 255.
void AddSaturateBytesRunPortable(uint32_t* dst, const uint32_t* src, size_t n);

// The same four runs at their fastest; the mixes take the factors whose
// tables they stand for and read the tables only when these do not hold
// ((k * factor) >> 8 for every k, factor 0..256), so that what a table holds
// is always what is drawn.
void MapBytesRun(uint32_t* dst, const uint32_t* src, size_t n, const uint8_t* a, int32_t factor);
void MixBytesRun(uint32_t* a, const uint32_t* b, size_t n, const uint8_t* tableA, int32_t factorA,
                 const uint8_t* tableB, int32_t factorB);
void AddSaturateRun(uint32_t* dst, const uint32_t* src, size_t n);
void AddSaturateBytesRun(uint32_t* dst, const uint32_t* src, size_t n);
