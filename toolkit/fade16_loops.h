// Internal to the toolkit: the 16-bit family's vector loops, written once over
// a lane type L (SSE2, AVX2, AVX-512BW) that each form's file defines in an
// unnamed namespace and compiles with its own instruction set. Instantiated
// with such a type, every function here is local to that file, so no copy
// built for a wider instruction set can stand in for another.
//
// L gives: V (a vector of L::Lanes 16-bit lanes), Load, Store, Set, And, Or,
// Add, Select (mask ? a : b, bit by bit), MulHi (unsigned high half), Weights11 and Weights10
// (L::Lanes weight bytes as w << 11 and w << 10 per lane) and AnyFull (one of them is 32).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fade16 {

// Eight or more pixels per step, two unsigned high-half multiplies by w << 11
// for a weight w below 32:
//   hi(R << 11 | B, w << 11) = R*w << 6 | B*w >> 5: bits 11..15 are
//   R*w >> 5 in place, bits 0..4 are B*w >> 5, bits 6..10 are dropped;
//   hi(G << 5, w << 11) = G*w, whose bits 6..10 are G's result in place.
// Bit 5 of the first product is 0 (B*w >> 5 has five bits) and bits 11..15
// of the second are 0 (G*w < 2048): one bitwise select joins the two.
// Weight 32 does not fit 16 bits as w << 11; it only clears green's lowest bit.
template <class L> typename L::V WeighBelow32(typename L::V p, typename L::V w11) {
    const typename L::V rb = L::MulHi(L::And(p, L::Set(0xF81F)), w11);
    const typename L::V g = L::MulHi(L::And(p, L::Set(0x07E0)), w11);
    return L::Select(L::Set(0xF83F), rb, g);
}

template <class L> typename L::V WeighFull(typename L::V p) {
    return L::And(p, L::Set(0xFFDF));
}

// Weights up to 32 with w << 10 (which fits for 32): hi(R << 11, w << 10) =
// R*w << 5, hi(G << 5, w << 10) = G*w >> 1 and hi(2B, w << 10) = B*w >> 5, so
// red and green come out one bit low. One multiply more than WeighBelow32.
template <class L> typename L::V WeighUpTo32(typename L::V p, typename L::V w10) {
    const typename L::V r = L::MulHi(L::And(p, L::Set(0xF800)), w10);
    const typename L::V g = L::MulHi(L::And(p, L::Set(0x07E0)), w10);
    const typename L::V b = L::MulHi(L::And(L::Add(p, p), L::Set(62)), w10);
    const typename L::V rg = L::Or(L::And(r, L::Set(0x7C00)), L::And(g, L::Set(0x03E0)));
    return L::Or(L::Add(rg, rg), b);
}

// Runs `kernel(out, a, b, w, count)` on the whole vectors of the n pixels,
// then once more on a zero-padded copy of the tail, so that no access leaves
// the n pixels. a, b and w may be null where the kernel does not read them.
template <class L, class Kernel>
void WithTail(uint16_t* out, const uint16_t* a, const uint16_t* b, const uint8_t* w, size_t n,
              Kernel kernel) {
    const size_t whole = n - n % L::Lanes;
    kernel(out, a, b, w, whole);
    if (whole == n) {
        return;
    }
    uint16_t o[L::Lanes] = {}, ta[L::Lanes] = {}, tb[L::Lanes] = {};
    uint8_t tw[L::Lanes] = {};
    for (size_t k = 0; whole + k < n; ++k) {
        ta[k] = a ? a[whole + k] : 0;
        tb[k] = b ? b[whole + k] : 0;
        tw[k] = w ? w[whole + k] : 0;
    }
    kernel(o, ta, tb, tw, L::Lanes);
    for (size_t k = 0; whole + k < n; ++k) {
        out[whole + k] = o[k];
    }
}

template <class L> void FadeFrom(uint16_t* out, const uint16_t* in, size_t n, uint32_t weight) {
    // Each step reads its pixels before it writes them, so out may be in.
    if (weight >= 32) {
        WithTail<L>(out, in, nullptr, nullptr, n,
                    [](uint16_t* o, const uint16_t* a, const uint16_t*, const uint8_t*, size_t m) {
                        for (size_t i = 0; i < m; i += L::Lanes) {
                            L::Store(o + i, WeighFull<L>(L::Load(a + i)));
                        }
                    });
        return;
    }
    const typename L::V w = L::Set(uint16_t(weight << 11));
    WithTail<L>(out, in, nullptr, nullptr, n,
                [w](uint16_t* o, const uint16_t* a, const uint16_t*, const uint8_t*, size_t m) {
                    for (size_t i = 0; i < m; i += L::Lanes) {
                        L::Store(o + i, WeighBelow32<L>(L::Load(a + i), w));
                    }
                });
}

// Blocks without a weight of 32 (all of them in the usual shade tables,
// whose weights stop at 31) take the cheaper form.
template <class L> void Shade(uint16_t* frame, const uint8_t* weights, size_t n) {
    WithTail<L>(frame, frame, nullptr, weights, n,
                [](uint16_t* o, const uint16_t* a, const uint16_t*, const uint8_t* w, size_t m) {
                    for (size_t i = 0; i < m; i += L::Lanes) {
                        const typename L::V p = L::Load(a + i);
                        L::Store(o + i, L::AnyFull(w + i)
                                            ? WeighUpTo32<L>(p, L::Weights10(w + i))
                                            : WeighBelow32<L>(p, L::Weights11(w + i)));
                    }
                });
}

template <class L> void CrossFade(uint16_t* a, const uint16_t* b, size_t n, uint32_t weight) {
    if (weight == 0 || weight >= 32) { // one side weighs nothing
        FadeFrom<L>(a, weight == 0 ? b : a, n, 32);
        return;
    }
    const typename L::V wa = L::Set(uint16_t(weight << 11));
    const typename L::V wb = L::Set(uint16_t((32 - weight) << 11));
    WithTail<L>(
        a, a, b, nullptr, n,
        [wa, wb](uint16_t* o, const uint16_t* x, const uint16_t* y, const uint8_t*, size_t m) {
            // The channel sums stay within their fields: a plain add never carries.
            for (size_t i = 0; i < m; i += L::Lanes) {
                L::Store(o + i, L::Add(WeighBelow32<L>(L::Load(x + i), wa),
                                       WeighBelow32<L>(L::Load(y + i), wb)));
            }
        });
}

} // namespace fade16
