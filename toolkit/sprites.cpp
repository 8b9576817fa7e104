// The rotated sprite's set-up and its 16-bit draws.
#include "toolkit/sprites.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/shared_state.h"
#include "toolkit/sprite_walk.h"

namespace {

// Truncation toward zero as the x86 conversion does it: values that do not
// fit (and NaN) give INT32_MIN instead of undefined behaviour.
int32_t TruncToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// A box side: |trunc(value)| + 2, bounded so that a zoom outside the contract
// still gives a box that fits 32 bits.
int32_t BoxSide(double value) {
    const double limit = 1 << 28;
    const double t = std::trunc(value);
    const double magnitude = std::isnan(t) ? limit : std::min(std::fabs(t), limit);
    return static_cast<int32_t>(magnitude) + 2;
}

} // namespace

RotatedSpriteWalk PlanRotatedSprite(int32_t width, int32_t height, int32_t cx, int32_t cy,
                                    uint8_t angle, float zoom) {
    const double s = zoom;
    const uint8_t b = static_cast<uint8_t>(angle + 64);
    RotatedSpriteWalk walk;
    walk.rowStepU = TruncToInt32(CosTable16[angle] * s);
    walk.rowStepV = TruncToInt32(SinTable16[angle] * s);
    walk.columnStepU = TruncToInt32(CosTable16[b] * s);
    walk.columnStepV = TruncToInt32(SinTable16[b] * s);

    const double r = 1.0 / s;
    const double w = width;
    const double h = height;
    if ((angle & 127) < 64) {
        const double c = CosTableF[angle];
        const double n = SinTableF[angle];
        walk.boxWidth = BoxSide((w * c + h * n) * r);
        walk.boxHeight = BoxSide((w * n + h * c) * r);
    } else {
        const uint8_t a = static_cast<uint8_t>(angle - 64);
        const double c = CosTableF[a];
        const double n = SinTableF[a];
        walk.boxWidth = BoxSide((w * n + h * c) * r);
        walk.boxHeight = BoxSide((w * c + h * n) * r);
    }

    const int32_t hw = walk.boxWidth >> 1;
    const int32_t hh = walk.boxHeight >> 1;
    walk.left = static_cast<int64_t>(cx) - hw;
    walk.top = static_cast<int64_t>(cy) - hh;
    // Wrapping 32-bit products and sums, as the walk itself wraps.
    const uint32_t uhw = static_cast<uint32_t>(hw);
    const uint32_t uhh = static_cast<uint32_t>(hh);
    walk.startU = static_cast<int32_t>(static_cast<uint32_t>(width) * 32768u -
                                       (static_cast<uint32_t>(walk.rowStepU) * uhw +
                                        static_cast<uint32_t>(walk.columnStepU) * uhh));
    walk.startV = static_cast<int32_t>(static_cast<uint32_t>(height) * 32768u -
                                       (static_cast<uint32_t>(walk.rowStepV) * uhw +
                                        static_cast<uint32_t>(walk.columnStepV) * uhh));
    return walk;
}

namespace {

#if defined(__SSE2__)
// Weight565 on eight lanes (the channel form).
inline __m128i Weigh8(__m128i p, __m128i w) {
    const __m128i r = _mm_and_si128(_mm_slli_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 11), w), 6),
                                    _mm_set1_epi16(-2048));
    const __m128i g =
        _mm_and_si128(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63)), w),
                      _mm_set1_epi16(0x07C0));
    const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(p, _mm_set1_epi16(31)), w), 5);
    return _mm_or_si128(_mm_or_si128(r, g), b);
}

// Eight pixels of a run per step: positions in lanes, the picture index
// vi * w + ui from one multiply-add of the 16-bit pairs (ui, vi), the texels
// inserted from memory, the key masked out against the frame. Needs a
// picture below 32768 pixels a side (signed 16-bit lanes). Returns how many
// pixels it drew, a multiple of eight; the caller draws the rest.
template <bool Blend>
int32_t RunEight(uint16_t* dst, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv,
                 const uint16_t* pixels, int32_t width, uint32_t weight) {
    // Wrapping arithmetic: the lanes' starts and the steps of eight may leave 32 bits.
    const uint32_t uu = static_cast<uint32_t>(u);
    const uint32_t vv = static_cast<uint32_t>(v);
    const uint32_t udu = static_cast<uint32_t>(du);
    const uint32_t udv = static_cast<uint32_t>(dv);
    __m128i ua =
        _mm_setr_epi32(static_cast<int32_t>(uu), static_cast<int32_t>(uu + udu),
                       static_cast<int32_t>(uu + 2 * udu), static_cast<int32_t>(uu + 3 * udu));
    __m128i va =
        _mm_setr_epi32(static_cast<int32_t>(vv), static_cast<int32_t>(vv + udv),
                       static_cast<int32_t>(vv + 2 * udv), static_cast<int32_t>(vv + 3 * udv));
    __m128i ub = _mm_add_epi32(ua, _mm_set1_epi32(static_cast<int32_t>(4 * udu)));
    __m128i vb = _mm_add_epi32(va, _mm_set1_epi32(static_cast<int32_t>(4 * udv)));
    const __m128i stepU = _mm_set1_epi32(static_cast<int32_t>(8 * udu));
    const __m128i stepV = _mm_set1_epi32(static_cast<int32_t>(8 * udv));
    const __m128i rowAndColumn = _mm_set1_epi32(1 | (width << 16));
    const __m128i high = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
    const __m128i key = _mm_set1_epi16(static_cast<int16_t>(KeyColour16));
    const __m128i front = _mm_set1_epi16(static_cast<int16_t>(weight));
    const __m128i back = _mm_set1_epi16(static_cast<int16_t>(FullWeight - weight));
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128i ia = _mm_madd_epi16(
            _mm_or_si128(_mm_srli_epi32(ua, 16), _mm_and_si128(va, high)), rowAndColumn);
        const __m128i ib = _mm_madd_epi16(
            _mm_or_si128(_mm_srli_epi32(ub, 16), _mm_and_si128(vb, high)), rowAndColumn);
        const uint64_t a0 = static_cast<uint64_t>(_mm_cvtsi128_si64(ia));
        const uint64_t a1 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(ia, ia)));
        const uint64_t b0 = static_cast<uint64_t>(_mm_cvtsi128_si64(ib));
        const uint64_t b1 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(ib, ib)));
        __m128i p = _mm_cvtsi32_si128(pixels[static_cast<uint32_t>(a0)]);
        p = _mm_insert_epi16(p, pixels[a0 >> 32], 1);
        p = _mm_insert_epi16(p, pixels[static_cast<uint32_t>(a1)], 2);
        p = _mm_insert_epi16(p, pixels[a1 >> 32], 3);
        p = _mm_insert_epi16(p, pixels[static_cast<uint32_t>(b0)], 4);
        p = _mm_insert_epi16(p, pixels[b0 >> 32], 5);
        p = _mm_insert_epi16(p, pixels[static_cast<uint32_t>(b1)], 6);
        p = _mm_insert_epi16(p, pixels[b1 >> 32], 7);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        const __m128i isKey = _mm_cmpeq_epi16(p, key);
        if constexpr (Blend) {
            p = _mm_add_epi16(Weigh8(p, front), Weigh8(d, back));
        }
        const __m128i out = _mm_or_si128(_mm_and_si128(isKey, d), _mm_andnot_si128(isKey, p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), out);
        ua = _mm_add_epi32(ua, stepU);
        va = _mm_add_epi32(va, stepV);
        ub = _mm_add_epi32(ub, stepU);
        vb = _mm_add_epi32(vb, stepV);
    }
    return k;
}
#endif

// A 16-bit run: eight at a time where the picture allows, then one by one.
template <bool Blend>
void Run16(uint16_t* dst, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv, Picture picture,
           uint32_t weight) {
    int32_t done = 0;
#if defined(__SSE2__)
    if (n >= 8 && picture.width < 32768 && picture.height < 32768) {
        done = RunEight<Blend>(dst, n, u, v, du, dv, picture.pixels, picture.width, weight);
    }
#endif
    const int32_t uk = static_cast<int32_t>(
        static_cast<uint32_t>(u) + static_cast<uint32_t>(done) * static_cast<uint32_t>(du));
    const int32_t vk = static_cast<int32_t>(
        static_cast<uint32_t>(v) + static_cast<uint32_t>(done) * static_cast<uint32_t>(dv));
    const auto* pixels = static_cast<const uint16_t*>(picture.pixels);
    // One lambda per case: a capture that only one branch uses is an unused capture in the other.
    if constexpr (Blend) {
        const uint32_t back = FullWeight - weight;
        PlotRun(dst + done, n - done, uk, vk, du, dv, pixels, picture.width, KeyColour16,
                [weight, back](uint16_t& d, uint16_t p) {
                    d = static_cast<uint16_t>(Weight565(p, weight) + Weight565(d, back));
                });
    } else {
        PlotRun(dst + done, n - done, uk, vk, du, dv, pixels, picture.width, KeyColour16,
                [](uint16_t& d, uint16_t p) { d = p; });
    }
}

} // namespace

void DrawRotatedSprite(uint16_t* frame, Picture picture, int32_t cx, int32_t cy, uint8_t angle,
                       float zoom) {
    const RotatedSpriteWalk walk =
        PlanRotatedSprite(picture.width, picture.height, cx, cy, angle, zoom);
    WalkRotatedSprite(frame, picture.width, picture.height, walk,
                      [picture](uint16_t* dst, int32_t n, int32_t u, int32_t v, int32_t du,
                                int32_t dv) { Run16<false>(dst, n, u, v, du, dv, picture, 0); });
}

void DrawRotatedSpriteBlend(uint16_t* frame, Picture picture, int32_t cx, int32_t cy, uint8_t angle,
                            float zoom, uint32_t weight) {
    assert(weight <= FullWeight);
    const RotatedSpriteWalk walk =
        PlanRotatedSprite(picture.width, picture.height, cx, cy, angle, zoom);
    WalkRotatedSprite(
        frame, picture.width, picture.height, walk,
        [picture, weight](uint16_t* dst, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
            Run16<true>(dst, n, u, v, du, dv, picture, weight);
        });
}
