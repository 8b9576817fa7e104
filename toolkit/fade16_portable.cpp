// The 16-bit family in plain integer code, pixel by pixel in the spread-multiply
// form (one multiply a pixel; some 1.4 times the channel form's speed): the
// form that every other one is compared with, and the one of the page.
#include "toolkit/fade16.h"
#include "toolkit/pixel.h"

namespace {

void FadeFromPortable(uint16_t* out, const uint16_t* in, size_t n, uint32_t weight) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = Weight565(in[i], weight);
    }
}

void ShadePortable(uint16_t* frame, const uint8_t* weights, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        frame[i] = Weight565(frame[i], weights[i]);
    }
}

void CrossFadePortable(uint16_t* a, const uint16_t* b, size_t n, uint32_t weight) {
    for (size_t i = 0; i < n; ++i) {
        a[i] = static_cast<uint16_t>(Weight565(a[i], weight) +
                                     Weight565(b[i], FullWeight - weight));
    }
}

} // namespace

const Fade16Kernels Fade16Portable = {"portable", FadeFromPortable, ShadePortable,
                                      CrossFadePortable};
