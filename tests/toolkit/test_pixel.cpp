// Pixel arithmetic, whole-frame operations, the keyed blit and texture mapping.
#include "fixtures.h"

#include <cstdio>
#include <string>

#include "toolkit/fade16.h"
#include "toolkit/internal.h"

namespace {

// The three channels as plain integers, so that expected values can be worked out one channel at a
// time, without packed arithmetic.
struct Channels {
    uint32_t r, g, b;
};
// Red sits in bits 11 to 15, green in 5 to 10 and blue in 0 to 4. Red is not masked, so p must
// stay below 65536.
Channels Split(uint32_t p) {
    return {p >> 11u, (p >> 5u) & 63u, p & 31u};
}

// Tries all 65536 pixels with all 33 weights. Red and blue are scaled by w / 32 and rounded down;
// green is divided by 64 and doubled, which leaves its lowest bit 0. Green 63 at weight 16 gives
// 1008 >> 6 = 15, doubled 30. ASSERT stops at the first mismatch, where EXPECT could print one for
// each of two million pairs.
TEST(Weight565, BothFormsAgreeAndMatchTheChannelRule) {
    for (uint32_t p = 0; p < 65536; ++p) {
        const Channels c = Split(p);
        for (uint32_t w = 0; w <= 32; ++w) {
            const uint16_t spread = Weight565(static_cast<uint16_t>(p), w);
            const uint16_t expected = Rgb565((c.r * w) >> 5, ((c.g * w) >> 6) << 1, (c.b * w) >> 5);
            ASSERT_EQ(spread, expected) << "pixel " << p << " weight " << w;
            ASSERT_EQ(Weight565Channels(static_cast<uint16_t>(p), w), spread);
        }
    }
}

// Literal results, independent of the formula above. Full weight is not the identity: green 63
// becomes 62 and green 1 becomes 0, since the low green bit is dropped. Red 31 at weight 31 is 961
// >> 5 = 30, and blue 31 at weight 17 is 527 >> 5 = 16.
TEST(Weight565, ListedValues) {
    struct Case {
        uint16_t pixel;
        uint32_t weight;
        uint16_t expected;
    };
    const uint16_t white = Rgb565(31, 63, 31);
    const Case cases[] = {
        {white, 32, Rgb565(31, 62, 31)},
        {white, 16, Rgb565(15, 30, 15)},
        {white, 1, 0},
        {Rgb565(17, 40, 3), 0, 0},
        {Rgb565(0, 63, 0), 32, Rgb565(0, 62, 0)},
        {Rgb565(0, 1, 0), 32, 0},
        {Rgb565(31, 0, 0), 31, Rgb565(30, 0, 0)},
        {Rgb565(0, 0, 31), 17, Rgb565(0, 0, 16)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Weight565(c.pixel, c.weight), c.expected)
            << std::hex << c.pixel << " by " << std::dec << c.weight;
    }
}

// Each whole-frame operation against Weight565 pixel by pixel, on random
// frames, with the frames' neighbours left alone.
TEST(WholeFrame, EveryPixelWeightedAndNothingOutside) {
    // The fixed seed gives the same frames on every run, so a failing pixel index can be
    // reproduced.
    std::mt19937 rng(7);
    const std::vector<uint16_t> a = RandomPixels16(rng, FramePixelCount);
    const std::vector<uint16_t> b = RandomPixels16(rng, FramePixelCount);
    std::vector<uint8_t> weights(FramePixelCount);
    for (auto& w : weights) {
        // Modulo 33 includes 32, the highest weight within the contract.
        w = static_cast<uint8_t>(rng() % 33);
    }
    for (uint32_t w : {0u, 1u, 13u, 31u, 32u}) {
        Frame16 fade;
        // FadeFrame works in place, so it gets a copy; a must stay unchanged for the comparison
        // below.
        std::copy(a.begin(), a.end(), fade.frame());
        FadeFrame(fade.frame(), w);

        Frame16 from;
        FadeFrameFrom(from.frame(), a.data(), w);

        Frame16 cross;
        std::copy(a.begin(), a.end(), cross.frame());
        CrossFade(cross.frame(), b.data(), w);

        for (int32_t i = 0; i < FramePixelCount; ++i) {
            const uint16_t faded = Weight565(a[i], w);
            ASSERT_EQ(fade.frame()[i], faded) << "FadeFrame pixel " << i << " weight " << w;
            ASSERT_EQ(from.frame()[i], faded) << "FadeFrameFrom pixel " << i;
            // The two weights add up to 32, so no channel carries into the next: red and blue
            // reach at most 31, green at most 62. The cast is needed because uint16_t operands are
            // added as int.
            ASSERT_EQ(cross.frame()[i], static_cast<uint16_t>(faded + Weight565(b[i], 32 - w)))
                << "CrossFade pixel " << i << " weight " << w;
        }
        EXPECT_TRUE(fade.guardsIntact() && from.guardsIntact() && cross.guardsIntact());
    }
    Frame16 shade;
    std::copy(a.begin(), a.end(), shade.frame());
    ShadeFrame(shade.frame(), weights.data());
    for (int32_t i = 0; i < FramePixelCount; ++i) {
        ASSERT_EQ(shade.frame()[i], Weight565(a[i], weights[i])) << "ShadeFrame pixel " << i;
    }
    EXPECT_TRUE(shade.guardsIntact());
}

// Every form of the 16-bit family this processor runs (portable, SSE2, AVX2,
// AVX-512BW) against the portable one, on runs of every length around the
// vector widths, at addresses off the vector alignment, with sentinels on both sides, in place and
// from a distinct source, with weight tables that hold 32 here and there.
TEST(Fade16Forms, EveryFormGivesThePortablePixels) {
    // Seven pixels put each run 14 bytes into its buffer, and the weights 7 bytes into theirs,
    // which takes both off the vector alignment.
    constexpr size_t Guard = 7;
    constexpr uint16_t Sentinel = 0xA55A;
    std::mt19937 rng(27);
    // Each call draws on from the shared generator, so two calls with the same n differ in their
    // pixels but not in their sentinels.
    const auto guarded = [&](size_t n) {
        std::vector<uint16_t> v(Guard + n + Guard, Sentinel);
        for (size_t i = Guard; i < Guard + n; ++i) {
            v[i] = static_cast<uint16_t>(rng());
        }
        return v;
    };
    const Fade16Kernels& portable = Fade16Portable;
    std::string names;
    for (const Fade16Kernels* form : Fade16Forms()) {
        names += std::string(" ") + form->name;
        // Groups of 8, 16, 32 and 64 are each met one short, exact and one over, so whole vectors
        // and leftovers both occur; 1001 is 62 groups of 16 and 9 more. At 0 nothing may be
        // written.
        for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1001}) {
            const std::vector<uint16_t> a = guarded(n), b = guarded(n);
            std::vector<uint8_t> weights(Guard + n + Guard, 0xEE);
            for (size_t i = Guard; i < Guard + n; ++i) {
                // About one weight in ten is 32 and the rest are 0 to 31. An even draw would give
                // 32, the one legal weight that needs a sixth bit, only once in 33.
                weights[i] = static_cast<uint8_t>(rng() % 40 < 4 ? 32 : rng() % 32);
            }
            for (uint32_t w : {0u, 1u, 13u, 31u, 32u}) {
                const std::string what = std::string(form->name) + ", " + std::to_string(n) +
                                         " pixels, weight " + std::to_string(w);
                // Both targets start with the same random pixels, so one that a form fails to
                // write keeps its old value and shows up. Comparing whole vectors checks the
                // sentinels too.
                std::vector<uint16_t> expected = guarded(n), got = expected;
                portable.fadeFrom(expected.data() + Guard, a.data() + Guard, n, w);
                form->fadeFrom(got.data() + Guard, a.data() + Guard, n, w);
                ASSERT_EQ(got, expected) << "fade from, " << what;
                expected = a;
                got = a;
                // Source and target are the same run here, so a form must have read a pixel before
                // its own store replaces it.
                portable.fadeFrom(expected.data() + Guard, expected.data() + Guard, n, w);
                form->fadeFrom(got.data() + Guard, got.data() + Guard, n, w);
                ASSERT_EQ(got, expected) << "fade in place, " << what;
                expected = a;
                got = a;
                portable.crossFade(expected.data() + Guard, b.data() + Guard, n, w);
                form->crossFade(got.data() + Guard, b.data() + Guard, n, w);
                ASSERT_EQ(got, expected) << "cross-fade, " << what;
            }
            std::vector<uint16_t> expected = a, got = a;
            portable.shade(expected.data() + Guard, weights.data() + Guard, n);
            form->shade(got.data() + Guard, weights.data() + Guard, n);
            ASSERT_EQ(got, expected) << "shade, " << form->name << ", " << n << " pixels";
        }
    }
    // Compared by address: the form in use has to be the last one in the list, so the order of the
    // list matters.
    EXPECT_EQ(&Fade16Chosen(), Fade16Forms().back());
    // The set of forms depends on the processor, so the report names those that a pass speaks for.
    RecordProperty("forms", names);
    std::printf("forms run here:%s\n", names.c_str());
}

// Both shares are rounded down. At weight 13 red gives 403 >> 5 = 12 and 589 >> 5 = 18, together
// 30 instead of 31; green gives 12 and 18, doubled 60. At 0 and 32 one share is nothing and the
// other is whole, so only the low green bit is lost.
TEST(CrossFade, TwoWhiteFramesLoseOneStepExceptAtTheEnds) {
    const uint16_t white = Rgb565(31, 63, 31);
    const std::vector<uint16_t> b(FramePixelCount, white);
    for (uint32_t w = 0; w <= 32; ++w) {
        std::vector<uint16_t> a(FramePixelCount, white);
        CrossFade(a.data(), b.data(), w);
        const uint16_t expected = (w == 0 || w == 32) ? Rgb565(31, 62, 31) : Rgb565(30, 60, 30);
        EXPECT_EQ(a.front(), expected) << "weight " << w;
        EXPECT_EQ(a.back(), expected) << "weight " << w;
    }
}

TEST(BlitKeyed, CopiesAllButTheKeyAtItsOwnSize) {
    // 5 x 3, distinct pixels, key in a corner and in the middle.
    Picture16 pic = IndexPicture16(5, 3);
    pic.at(0, 0) = KeyColour16;
    pic.at(2, 1) = KeyColour16;
    pic.at(4, 2) = Rgb565(31, 0, 30); // near the key, but not it
    Frame16 f(0x1234);
    BlitKeyed(f.frame(), pic.record, 10, 20);
    // One pixel more than the picture on each side, so that a copy that spills over its edge is
    // seen.
    for (int32_t y = 19; y <= 23; ++y) {
        for (int32_t x = 9; x <= 15; ++x) {
            const bool inside = x >= 10 && x < 15 && y >= 20 && y < 23;
            // A pixel outside the picture counts as the key, so one rule covers both cases: the
            // background must show. The condition also keeps at() within the picture.
            const uint16_t p = inside ? pic.at(x - 10, y - 20) : KeyColour16;
            const uint16_t expected = p == KeyColour16 ? 0x1234 : p;
            EXPECT_EQ(f.at(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(f.at(14, 22), Rgb565(31, 0, 30));

    Picture16 keys(7, 4, KeyColour16);
    Frame16 untouched(0x1234);
    BlitKeyed(untouched.frame(), keys.record, 100, 100);
    EXPECT_EQ(untouched.pixels(), std::vector<uint16_t>(FramePixelCount, 0x1234));
}

// Placements at and beyond every edge and far away: the visible part is
// exactly the picture shifted, nothing else changes, the guards stay intact.
TEST(BlitKeyed, ClipsAtEveryEdge) {
    // The picture holds 1 to 525, so no pixel of it can pass for the background 0x0F0F, which is
    // 3855.
    const Picture16 pic = IndexPicture16(7, 75);
    const int32_t far = 1 << 30;
    // At (-3, 50) columns 3 to 6 stay visible; at (-6, -74) only the last pixel, 525, lands on the
    // frame's first; at (-7, 10) the picture ends just before the left edge. With x at INT32_MAX,
    // x plus the width does not fit in 32 bits, so clipping cannot rest on that sum.
    const struct {
        int32_t x, y;
    } places[] = {{-3, 50},       {316, 50},
                  {100, -70},     {100, 180},
                  {-6, -74},      {319, 199},
                  {-7, 10},       {320, 10},
                  {50, -75},      {50, 200},
                  {far, far},     {-far, -far},
                  {INT32_MAX, 0}, {INT32_MIN, INT32_MIN}};
    for (const auto& at : places) {
        Frame16 f(0x0F0F);
        BlitKeyed(f.frame(), pic.record, at.x, at.y);
        ASSERT_TRUE(f.guardsIntact()) << at.x << "," << at.y;
        for (int32_t y = 0; y < FrameRowCount; ++y) {
            for (int32_t x = 0; x < FrameRowPixels; ++x) {
                // Taken in 64 bits, because 0 minus INT32_MIN does not fit in 32.
                const int64_t px = int64_t{x} - at.x;
                const int64_t py = int64_t{y} - at.y;
                const bool inside = px >= 0 && px < 7 && py >= 0 && py < 75;
                const uint16_t expected = inside ? static_cast<uint16_t>(1 + py * 7 + px) : 0x0F0F;
                ASSERT_EQ(f.at(x, y), expected)
                    << "at " << at.x << "," << at.y << " pixel " << x << "," << y;
            }
        }
    }
}

// Rows 0 to 19 fit on frame rows 180 to 199. The value 2040 at the far corner shows that the
// source steps by its own width of 102. The frame starts at 0, which no picture pixel holds, so 0
// means untouched.
TEST(BlitKeyed, PictureBelowTheBottomEdgeDrawsItsTopRowsOnly) {
    const Picture16 tv = IndexPicture16(102, 75);
    Frame16 f;
    BlitKeyed(f.frame(), tv.record, 200, 180);
    EXPECT_EQ(f.at(200, 180), 1);
    EXPECT_EQ(f.at(301, 199), 1 + 19 * 102 + 101);
    EXPECT_EQ(f.at(200, 179), 0);
    EXPECT_TRUE(f.guardsIntact());
}

TEST(DrawTextureMap, OffsetsWrapEachCoordinateOnItsOwn) {
    std::vector<uint16_t> texture(65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        // The factor is odd, so modulo 65536 no two indices share a value and any wrong texel is
        // noticed.
        texture[i] = static_cast<uint16_t>(i * 40503u); // distinct texels
    }
    std::mt19937 rng(3);
    std::vector<uint32_t> map(FramePixelCount);
    for (auto& m : map) {
        m = rng() & 0xFFFF;
    }
    map[0] = (3u << 8) | 250u;   // the listed case
    map[1] = (255u << 8) | 255u; // both wrap
    // The frame's last pixel, which reads the texel at the offsets themselves.
    map[63999] = 0;
    const struct { uint8_t du, dv; } offsets[] = {{10, 255}, {0, 0}, {1, 1}, {255, 0}, {128, 77}};
    for (const auto& o : offsets) {
        Frame16 f;
        DrawTextureMap(f.frame(), texture.data(), map.data(), o.du, o.dv);
        Frame16 portable;
        DrawTextureMapPortable(portable.frame(), texture.data(), map.data(), o.du, o.dv);
        for (int32_t i = 0; i < FramePixelCount; ++i) {
            // Map entries hold u in the low byte and v in the next. A carry out of u must not
            // reach v: 0x03FA plus 10 is 0x0404, which would turn v from 3 into 4.
            const uint32_t u = (map[i] + o.du) & 255;
            const uint32_t v = ((map[i] >> 8) + o.dv) & 255;
            ASSERT_EQ(f.frame()[i], texture[v * 256 + u]) << "pixel " << i;
            ASSERT_EQ(portable.frame()[i], texture[v * 256 + u]) << "portable, pixel " << i;
        }
        EXPECT_TRUE(f.guardsIntact() && portable.guardsIntact());
    }
    Frame16 f;
    DrawTextureMap(f.frame(), texture.data(), map.data(), 10, 255);
    // Worked by hand: u is 250 + 10 = 260, wrapped to 4, and v is 3 + 255 = 258, wrapped to 2.
    EXPECT_EQ(f.frame()[0], texture[2 * 256 + 4]);
}

#ifndef NDEBUG
// Weights above 32 are outside the contract; debug builds stop on them.
TEST(Weight565DeathTest, DebugBuildsRejectWeightsAbove32) {
    // Both buffers have the full frame size, so the weights are the only thing out of contract.
    // The empty pattern accepts any output; just the death counts.
    std::vector<uint16_t> frame(FramePixelCount);
    std::vector<uint8_t> weights(FramePixelCount, 33);
    EXPECT_DEATH(Weight565(0xFFFF, 33), "");
    EXPECT_DEATH(FadeFrame(frame.data(), 40), "");
    EXPECT_DEATH(ShadeFrame(frame.data(), weights.data()), "");
}
#endif

} // namespace
