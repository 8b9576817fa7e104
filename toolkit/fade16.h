// Internal to the toolkit: the 16-bit family's kernels (fade, fade from,
// shade, cross-fade) in every form this build holds, as rows of one table:
// portable code, and on x86-64 SSE2, AVX2 and AVX-512BW. Each kernel takes
// any number of pixels, so that tests can run odd lengths; every form gives
// the pixels of Weight565. The whole-frame operations of pixel.h run the
// fastest form the processor has, chosen once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct Fade16Kernels {
    const char* name; // "portable", "sse2", "avx2", "avx512bw"
    // out[i] := Weight565(in[i], weight) for i < n; out may be in.
    void (*fadeFrom)(uint16_t* out, const uint16_t* in, size_t n, uint32_t weight);
    // frame[i] := Weight565(frame[i], weights[i]) for i < n.
    void (*shade)(uint16_t* frame, const uint8_t* weights, size_t n);
    // a[i] := Weight565(a[i], weight) + Weight565(b[i], 32 - weight) for i < n.
    void (*crossFade)(uint16_t* a, const uint16_t* b, size_t n, uint32_t weight);
};

// The forms of this build that this processor runs, portable first, fastest last.
std::span<const Fade16Kernels* const> Fade16Forms();

// The last of Fade16Forms(), chosen at the first call. Any thread.
const Fade16Kernels& Fade16Chosen();

// The forms themselves; each vector form only where the build holds it.
extern const Fade16Kernels Fade16Portable;
extern const Fade16Kernels Fade16Sse2;
extern const Fade16Kernels Fade16Avx2;
extern const Fade16Kernels Fade16Avx512;
