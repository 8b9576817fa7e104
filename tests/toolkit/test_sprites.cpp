// Rotated and zoomed sprites: the set-up's listed values, small exact
// drawings, and the draws against a literal walk of the whole box.
#include "fixtures.h"

#include <functional>

namespace {

// The walk exactly as stated: every box pixel in order, the step before the
// sample, the picture and frame tests per pixel.
template <typename Pixel, typename Plot>
void ReferenceWalk(Pixel* frame, const Pixel* pixels, int32_t w, int32_t h, int32_t cx, int32_t cy,
                   uint8_t angle, float zoom, Pixel key, Plot plot) {
    // The reference takes its steps and box from the same plan as the values test below, so it
    // checks how the draws walk the box, not the plan itself.
    const RotatedSpriteWalk k = PlanRotatedSprite(w, h, cx, cy, angle, zoom);
    for (int64_t j = 0; j < k.boxHeight; ++j) {
        // Each row start is computed from j directly. Unsigned arithmetic makes the positions wrap
        // modulo 2^32, where signed overflow would be undefined.
        uint32_t u = static_cast<uint32_t>(k.startU) +
                     static_cast<uint32_t>(j) * static_cast<uint32_t>(k.columnStepU);
        uint32_t v = static_cast<uint32_t>(k.startV) +
                     static_cast<uint32_t>(j) * static_cast<uint32_t>(k.columnStepV);
        for (int64_t i = 0; i < k.boxWidth; ++i) {
            // Stepping before sampling means the start lies one step ahead of the first sample.
            // With startU at -65536 and a step of 65536, the first box pixel reads column 0.
            u += static_cast<uint32_t>(k.rowStepU);
            v += static_cast<uint32_t>(k.rowStepV);
            // The positions are 16.16 fixed point. The signed shift rounds down, so a position
            // just below zero becomes -1 and is rejected instead of showing column 0.
            const int32_t ui = static_cast<int32_t>(u) >> 16;
            const int32_t vi = static_cast<int32_t>(v) >> 16;
            // 64-bit sums keep a box near INT32_MAX from wrapping back into the frame.
            const int64_t x = k.left + i;
            const int64_t y = k.top + j;
            // Both bounds tests come before either array is indexed, since the box may reach past
            // the picture and the frame.
            if (ui >= 0 && ui < w && vi >= 0 && vi < h && x >= 0 && x < 320 && y >= 0 && y < 200) {
                const Pixel p = pixels[vi * w + ui];
                if (p != key) {
                    // The plot callback gets the frame pixel by reference, so the same walk serves
                    // the opaque draw and the blend, which reads the old value. Key pixels never
                    // reach it.
                    plot(frame[y * 320 + x], p);
                }
            }
        }
    }
}

TEST(PlanRotatedSprite, StepsBoxAndStart) {
    // At zoom 1 a 4 x 4 picture gets a 6 x 6 box, starting 3 pixels before the centre. A start of
    // -65536 is -1.0 in 16.16.
    const RotatedSpriteWalk k = PlanRotatedSprite(4, 4, 100, 100, 0, 1.0f);
    EXPECT_EQ(k.rowStepU, 65536);
    EXPECT_EQ(k.rowStepV, 0);
    EXPECT_EQ(k.columnStepU, 0); // cos of the short pi / 2 truncates to 0
    EXPECT_EQ(k.columnStepV, 65536);
    EXPECT_EQ(k.boxWidth, 6);
    EXPECT_EQ(k.boxHeight, 6);
    EXPECT_EQ(k.left, 97);
    EXPECT_EQ(k.top, 97);
    EXPECT_EQ(k.startU, -65536);
    EXPECT_EQ(k.startV, -65536);

    // sin of the short pi is a tiny positive number: half a turn loses a pixel.
    const RotatedSpriteWalk upright = PlanRotatedSprite(85, 150, 160, 100, 0, 1.0f);
    const RotatedSpriteWalk turned = PlanRotatedSprite(85, 150, 160, 100, 128, 1.0f);
    EXPECT_EQ(upright.boxWidth, 87);
    EXPECT_EQ(upright.boxHeight, 152);
    EXPECT_EQ(turned.boxWidth, 86);
    EXPECT_EQ(turned.boxHeight, 151);

    // The column step of angles 192..255 wraps to entry (a + 64) - 256.
    const RotatedSpriteWalk late = PlanRotatedSprite(10, 10, 0, 0, 200, 1.5f);
    // Angle 200 gives entry 200 + 64 - 256 = 8 for the column step, while the row step uses entry
    // 200 itself. The products are truncated toward zero, and the zoom scales the steps, so a
    // larger zoom draws a smaller sprite.
    EXPECT_EQ(late.columnStepU, static_cast<int32_t>(CosTable16[8] * 1.5));
    EXPECT_EQ(late.columnStepV, static_cast<int32_t>(SinTable16[8] * 1.5));
    EXPECT_EQ(late.rowStepU, static_cast<int32_t>(CosTable16[200] * 1.5));
}

// A 4 x 4 picture of distinct pixels centred at (100, 100). Each case maps a
// frame pixel to the picture pixel it must show; every other pixel keeps the
// background.
TEST(DrawRotatedSprite, SmallPictureTurnedAndZoomed) {
    // The source function maps a frame pixel to a picture column and row; a result outside 0..3
    // means the background must remain.
    struct Case {
        const char* name;
        uint8_t angle;
        float zoom;
        std::function<std::pair<int32_t, int32_t>(int32_t, int32_t)> source;
    };
    // The turns are not centred alike: unturned covers x 97..100 and y 98..101, half a turn x
    // 98..101 and y 99..102. These offsets follow from the truncated steps and the start, so they
    // are part of the expected output.
    const Case cases[] = {
        {"unturned", 0, 1.0f,
         [](int32_t x, int32_t y) {
             return std::pair{x - 97, y - 98};
         }},
        {"quarter turn", 64, 1.0f,
         [](int32_t x, int32_t y) {
             return std::pair{102 - y, x - 97};
         }},
        {"half turn", 128, 1.0f,
         [](int32_t x, int32_t y) {
             return std::pair{101 - x, 102 - y};
         }},
        {"half size", 0, 2.0f,
         [](int32_t x, int32_t y) {
             // Each frame pixel skips one picture pixel: x 98 and 99 show columns 0 and 2.
             return std::pair{2 * (x - 98), 2 * (y - 99)};
         }},
        {"double size", 0, 0.5f,
         [](int32_t x, int32_t y) {
             // The shift rounds down, so x = 94 gives -1 and stays outside. Division by 2 would
             // give 0 and add a false column.
             return std::pair{(x - 95) >> 1, (y - 96) >> 1};
         }},
    };
    const Picture16 pic = IndexPicture16(4, 4);
    for (const Case& c : cases) {
        Frame16 f(0x0F0F);
        DrawRotatedSprite(f.frame(), pic.record, 100, 100, c.angle, c.zoom);
        int drawn = 0;
        for (int32_t y = 0; y < FrameRowCount; ++y) {
            for (int32_t x = 0; x < FrameRowPixels; ++x) {
                const auto [u, v] = c.source(x, y);
                const bool inside = u >= 0 && u < 4 && v >= 0 && v < 4;
                const uint16_t expected = inside ? static_cast<uint16_t>(1 + v * 4 + u) : 0x0F0F;
                ASSERT_EQ(f.at(x, y), expected) << c.name << " at " << x << "," << y;
                drawn += inside;
            }
        }
        // This counts the expected pixels, which guards against a source function that maps
        // nothing into the picture: 2 x 2, 8 x 8 or 4 x 4.
        EXPECT_EQ(drawn, c.zoom == 2.0f ? 4 : c.zoom == 0.5f ? 64 : 16) << c.name;
    }
}

// The draws agree with the literal walk for random placements, angles and
// zooms, partly and wholly outside the frame, and never write outside it.
TEST(DrawRotatedSprite, MatchesTheWholeBoxWalkEverywhere) {
    std::mt19937 rng(11);
    Picture16 odd(13, 7);
    Picture16 tall(85, 150);
    for (Picture16* p : {&odd, &tall}) {
        for (auto& px : p->pixels) {
            // About one pixel in five is the key, so the runs have holes at irregular places.
            px = (rng() % 5 == 0) ? KeyColour16 : static_cast<uint16_t>(rng());
        }
    }
    const std::vector<uint16_t> background = RandomPixels16(rng, FramePixelCount);
    struct Placement {
        int32_t cx, cy;
        uint8_t angle;
        float zoom;
    };
    // Fixed hard cases come first: centres on corners and outside each edge, then zoom 0.05, where
    // one picture pixel covers about 20 frame pixels, then extreme centres and very large steps.
    std::vector<Placement> placements = {
        {0, 0, 32, 1.0f},
        {319, 199, 96, 0.7f},
        {-40, 100, 160, 1.0f},
        {360, 100, 224, 1.3f},
        {160, -70, 16, 0.9f},
        {160, 270, 250, 1.0f},
        {160, 100, 77, 0.05f},
        {5, 195, 200, 0.05f},
        {INT32_MAX, INT32_MAX, 3, 1.0f},
        {INT32_MIN, 100, 190, 0.05f},
        {160, 100, 64, 1e9f},
        {100000, -100000, 128, 0.3f},
        // Steps just below 2^31: the step after a drawn pixel leaves 32 bits.
        {100, 100, 0, 32767.0f},
        {100, 100, 64, 32767.0f},
    };
    for (int n = 0; n < 60; ++n) {
        // Centres run from -140 to 459 and from -150 to 349, zooms from 0.25 to about 4.25. Braces
        // evaluate their elements left to right, so the random sequence stays the same between
        // runs.
        placements.push_back({static_cast<int32_t>(rng() % 600) - 140,
                              static_cast<int32_t>(rng() % 500) - 150, static_cast<uint8_t>(rng()),
                              0.25f + static_cast<float>(rng() % 1000) / 250.0f});
    }
    for (Picture16* p : {&odd, &tall}) {
        for (const Placement& at : placements) {
            const uint32_t weight = rng() % 33;
            Frame16 opaque;
            Frame16 blend;
            std::copy(background.begin(), background.end(), opaque.frame());
            std::copy(background.begin(), background.end(), blend.frame());
            DrawRotatedSprite(opaque.frame(), p->record, at.cx, at.cy, at.angle, at.zoom);
            DrawRotatedSpriteBlend(blend.frame(), p->record, at.cx, at.cy, at.angle, at.zoom,
                                   weight);

            // The expected frames start from the same background as the drawn ones, because the
            // blend result depends on what lies beneath.
            std::vector<uint16_t> expectOpaque = background;
            std::vector<uint16_t> expectBlend = background;
            const auto w = p->record.width;
            const auto h = p->record.height;
            ReferenceWalk(expectOpaque.data(), p->pixels.data(), w, h, at.cx, at.cy, at.angle,
                          at.zoom, KeyColour16, [](uint16_t& d, uint16_t s) { d = s; });
            ReferenceWalk(expectBlend.data(), p->pixels.data(), w, h, at.cx, at.cy, at.angle,
                          at.zoom, KeyColour16, [weight](uint16_t& d, uint16_t s) {
                              // The right side reads d before it is overwritten. Even at weight 0
                              // a non-key pixel changes the frame if the background's green is
                              // odd, since Weight565 at 32 clears green's low bit.
                              d = static_cast<uint16_t>(Weight565(s, weight) +
                                                        Weight565(d, 32 - weight));
                          });
            ASSERT_EQ(opaque.pixels(), expectOpaque)
                << w << "x" << h << " at " << at.cx << "," << at.cy << " angle " << int(at.angle)
                << " zoom " << at.zoom;
            ASSERT_EQ(blend.pixels(), expectBlend) << "blend weight " << weight;
            ASSERT_TRUE(opaque.guardsIntact() && blend.guardsIntact());
        }
    }
}

TEST(DrawRotatedSprite, CentreFarOutsideDrawsNothing) {
    // Half the diagonal of 84 x 137 is about 80 pixels, and these centres lie at least 200 outside
    // the frame, so the angle can't bring any part into view.
    const Picture16 pic = IndexPicture16(84, 137);
    for (const auto& [cx, cy] : {std::pair{-200, 100}, std::pair{600, 100}, std::pair{160, -300},
                                 std::pair{160, 500}, std::pair{INT32_MIN, INT32_MAX}}) {
        Frame16 f(0x0F0F);
        DrawRotatedSprite(f.frame(), pic.record, cx, cy, 37, 1.0f);
        DrawRotatedSpriteBlend(f.frame(), pic.record, cx, cy, 37, 1.0f, 20);
        EXPECT_EQ(f.pixels(), std::vector<uint16_t>(FramePixelCount, 0x0F0F)) << cx << "," << cy;
        EXPECT_TRUE(f.guardsIntact());
    }
}

// Pictures 32768 and more pixels wide take the one-by-one run, and near the
// 65535 limit the start positions lie close to 2^31, so the walk wraps.
TEST(DrawRotatedSprite, VeryWidePicturesMatchTheWholeBoxWalk) {
    std::mt19937 rng(21);
    for (const auto& [w, h] : {std::pair{40000, 2}, std::pair{65535, 1}}) {
        int64_t drawn = 0;
        Picture16 pic(w, h);
        for (auto& px : pic.pixels) {
            px = rng() % 9 == 0 ? KeyColour16 : static_cast<uint16_t>(rng());
        }
        for (const uint8_t angle : {0, 3, 64, 128, 250}) {
            // Zooms this large shrink the width to frame scale: 40000 / 150 is about 267 pixels,
            // 40000 / 2000 is 20.
            for (const float zoom : {150.0f, 400.0f, 2000.0f}) {
                Frame16 f(0x0F0F);
                DrawRotatedSprite(f.frame(), pic.record, 160, 100, angle, zoom);
                std::vector<uint16_t> expected(FramePixelCount, 0x0F0F);
                ReferenceWalk(expected.data(), pic.pixels.data(), w, h, 160, 100, angle, zoom,
                              KeyColour16, [](uint16_t& d, uint16_t p) { d = p; });
                ASSERT_EQ(f.pixels(), expected)
                    << w << "x" << h << " angle " << int(angle) << " zoom " << zoom;
                ASSERT_TRUE(f.guardsIntact());
                // Counted from the reference frame. A picture pixel that happens to equal the
                // background is missed, which doesn't matter for a lower bound.
                drawn += FramePixelCount - std::count(expected.begin(), expected.end(), 0x0F0F);
            }
        }
        // Without this, two untouched frames would match in each case and the comparison would
        // prove nothing.
        EXPECT_GT(drawn, 300) << w << "x" << h; // the cases do draw
    }
}

} // namespace
