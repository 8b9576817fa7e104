// The rotated sprite's set-up and its 16-bit draws.
#include "toolkit/sprites.h"

#include <cmath>
#include <cstdlib>

#include "system/shared_state.h"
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

void DrawRotatedSprite(uint16_t* frame, Picture picture, int32_t cx, int32_t cy, uint8_t angle,
                       float zoom) {
    const RotatedSpriteWalk walk =
        PlanRotatedSprite(picture.width, picture.height, cx, cy, angle, zoom);
    WalkRotatedSprite(frame, picture.pixels, picture.width, picture.height, walk, KeyColour16,
                      [](uint16_t& d, uint16_t p) { d = p; });
}

void DrawRotatedSpriteBlend(uint16_t* frame, Picture picture, int32_t cx, int32_t cy, uint8_t angle,
                            float zoom, uint32_t weight) {
    assert(weight <= FullWeight);
    const RotatedSpriteWalk walk =
        PlanRotatedSprite(picture.width, picture.height, cx, cy, angle, zoom);
    const uint32_t back = FullWeight - weight;
    WalkRotatedSprite(frame, picture.pixels, picture.width, picture.height, walk, KeyColour16,
                      [weight, back](uint16_t& d, uint16_t p) {
                          d = static_cast<uint16_t>(Weight565(p, weight) + Weight565(d, back));
                      });
}
