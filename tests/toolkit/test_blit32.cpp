// Stretched and blended 16-bit blits, the channel tables and the 32-bit family.
#include "fixtures.h"

#include "toolkit/channels32.h"
#include "toolkit/saturate.h"

namespace {

// Captured before any test runs: the tables' state at load time.
const ChannelTableSet TablesAtStart = ChannelTables;

// Counts from the low end, so with the layout of Rgb32 n = 0 is blue, 1 green, 2 red and 3 the
// unused top byte.
uint32_t Byte(uint32_t p, int n) {
    return (p >> (8 * n)) & 0xFF;
}

// Nothing is masked here: a component above 255 would run into the channel above it, so callers
// pass values already limited to a byte. The top byte stays 0.
uint32_t Rgb32(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

// A 32-bit picture of random colours with zero top bytes.
Picture32Owned RandomPicture32(std::mt19937& rng, int32_t w, int32_t h) {
    Picture32Owned p(w, h);
    for (auto& px : p.pixels) {
        // The expected pixels in these tests are mostly rebuilt from bytes 0 to 2 alone. With the
        // top byte cleared here, whole pixels can be compared with them directly.
        px = rng() & 0x00FFFFFF;
    }
    return p;
}

// The stretch as stated, with every output pixel outside the frame skipped.
template <typename Pixel, typename Plot>
void ReferenceStretch(Pixel* frame, const Pixel* pixels, int32_t w, int32_t h, int32_t x, int32_t y,
                      int32_t outW, int32_t outH, Plot plot) {
    // Steps are 8.8 fixed point and are truncated, so the walk cannot leave the picture: 7 columns
    // onto 10 give 179, and the last column reads 9 * 179 >> 8 = 6. A very wide stretch can
    // truncate to 0, as 7 onto 2000 does, and then every output column shows source column 0.
    // Equal sizes give exactly 256, a one-to-one copy.
    const uint32_t stepX = static_cast<uint32_t>(static_cast<double>(w) / outW * 256);
    const uint32_t stepY = static_cast<uint32_t>(static_cast<double>(h) / outH * 256);
    uint32_t v = 0;
    for (int32_t j = 0; j < outH; ++j) {
        uint32_t u = 0;
        for (int32_t i = 0; i < outW; ++i) {
            const Pixel p = pixels[(v >> 8) * w + (u >> 8)];
            // Widened before adding, because tests pass positions such as INT32_MAX, where a
            // 32-bit sum would overflow.
            const int64_t fx = int64_t{x} + i;
            const int64_t fy = int64_t{y} + j;
            if (fx >= 0 && fx < 320 && fy >= 0 && fy < 200) {
                plot(frame[fy * 320 + fx], p);
            }
            // The source position advances for skipped pixels too, so clipping the left or top
            // edge cuts the picture off rather than shifting or squeezing the part that remains.
            u += stepX;
        }
        v += stepY;
    }
}

// Follows the cached factor of each table from its load-time value of -1 through direct requests
// and then through CrossFade32, which uses f for one table and 255 - f for the other. The steps
// depend on each other: each fade works on the pixels and tables the previous one left.
TEST(ChannelTables, StartUnbuiltAndRebuildOnlyOnANewFactor) {
    EXPECT_EQ(TablesAtStart.factorA, -1);
    EXPECT_EQ(TablesAtStart.factorB, -1);

    RequestTableA(0); // a factor of 0 must build too, not look cached
    EXPECT_EQ(ChannelTables.factorA, 0);
    RequestTableA(200);
    RequestTableB(55);
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(ChannelTables.a[k], (k * 200) >> 8);
        ASSERT_EQ(ChannelTables.b[k], (k * 55) >> 8);
    }
    // Two mixes with the same factor: the second must use the tables as they
    // stand, so a planted value shows through.
    std::vector<uint32_t> a(FramePixelCount, Rgb32(7, 7, 7));
    const std::vector<uint32_t> b(FramePixelCount, Rgb32(9, 9, 9));
    CrossFade32(a.data(), b.data(), 200);
    // With factors 200 and 55, 7 * 200 >> 8 is 5 and 9 * 55 >> 8 is 1, so every channel becomes 6.
    EXPECT_EQ(a[0], Rgb32(5 + 1, 5 + 1, 5 + 1));
    // Index 6 is the channel value the first fade left in a, and 9 is the value in b. The second
    // fade therefore looks up exactly these planted entries and gives 100 + 1, where a rebuild
    // would have wiped out the 100.
    ChannelTables.a[6] = 100;
    ChannelTables.b[9] = 1;
    CrossFade32(a.data(), b.data(), 200);
    EXPECT_EQ(a[0], Rgb32(101, 101, 101));
    // 101 * 201 >> 8 is 79 and 9 * 54 >> 8 is 1, together 80. A table still built for 200 would
    // give 78 for the first part.
    CrossFade32(a.data(), b.data(), 201); // new factors rebuild both
    EXPECT_EQ(a[0], Rgb32((101 * 201 >> 8) + (9 * 54 >> 8), (101 * 201 >> 8) + (9 * 54 >> 8),
                          (101 * 201 >> 8) + (9 * 54 >> 8)));
}

TEST(ScaleChannels32, EveryColourByteThroughTheTable) {
    std::mt19937 rng(5);
    Picture32Owned source = RandomPicture32(rng, 320, 200);
    // One white pixel makes sure the largest byte goes through the table whatever the generator
    // yields.
    source.pixels[0] = Rgb32(255, 255, 255);
    // 256 is the identity, since k * 256 >> 8 is k, and 0 turns everything black. The other two
    // truncate.
    for (int32_t factor : {256, 128, 0, 77}) {
        std::vector<uint32_t> inPlace = source.pixels;
        // The in-place and the copying form get the same source and must agree with one expected
        // value. Only the copy is drawn into a guarded frame.
        ScaleChannels32(inPlace.data(), factor);
        Frame32 copy;
        ScaleChannelsCopy32(copy.frame(), source.pixels.data(), factor);
        for (int32_t i = 0; i < FramePixelCount; ++i) {
            const uint32_t s = source.pixels[i];
            const uint32_t expected =
                Rgb32((Byte(s, 2) * factor >> 8) & 255, (Byte(s, 1) * factor >> 8) & 255,
                      (Byte(s, 0) * factor >> 8) & 255);
            ASSERT_EQ(inPlace[i], expected) << "factor " << factor << " pixel " << i;
            ASSERT_EQ(copy.frame()[i], expected);
        }
        EXPECT_TRUE(copy.guardsIntact());
    }
    std::vector<uint32_t> white(FramePixelCount, Rgb32(255, 255, 255));
    ScaleChannels32(white.data(), 128);
    // 255 * 128 is 32640, and shifting right by 8 drops the half: 127, not 128.
    EXPECT_EQ(white[0], Rgb32(127, 127, 127));
}

// The two factors add up to 255, not 256, and each product is truncated before the sum. A channel
// therefore reaches 254 at most, which means no carry into the next channel, but also that a fade
// at either end does not quite reproduce a white picture.
TEST(CrossFade32, MixesBothPicturesByteByByte) {
    std::mt19937 rng(6);
    const Picture32Owned a0 = RandomPicture32(rng, 320, 200);
    const Picture32Owned b = RandomPicture32(rng, 320, 200);
    for (int32_t f : {255, 0, 128, 31}) {
        // CrossFade32 overwrites its first argument, so each factor starts from a fresh copy and
        // a0 stays available for the expected values.
        std::vector<uint32_t> a = a0.pixels;
        CrossFade32(a.data(), b.pixels.data(), f);
        for (int32_t i = 0; i < FramePixelCount; ++i) {
            uint32_t expected = 0;
            for (int n = 0; n < 3; ++n) {
                const uint32_t mixed =
                    (Byte(a0.pixels[i], n) * f >> 8) + (Byte(b.pixels[i], n) * (255 - f) >> 8);
                expected |= mixed << (8 * n);
            }
            ASSERT_EQ(a[i], expected) << "f " << f << " pixel " << i;
        }
    }
    std::vector<uint32_t> white(FramePixelCount, Rgb32(255, 255, 255));
    const std::vector<uint32_t> other(FramePixelCount, Rgb32(255, 0, 255));
    CrossFade32(white.data(), other.data(), 255);
    // 255 * 255 >> 8 is 254. The green of the other picture is 0, yet green comes out as 254 like
    // the rest, so its factor of 0 really removes it.
    EXPECT_EQ(white[5], Rgb32(254, 254, 254)); // b is ignored
    std::vector<uint32_t> black(FramePixelCount, 0);
    CrossFade32(black.data(), other.data(), 0);
    // The mirror case: black contributes nothing and the other picture has the full factor, so its
    // 255 becomes 254 and its green stays 0.
    EXPECT_EQ(black[5], Rgb32(254, 0, 254));
}

TEST(SaturatingAdd, PortableAndVectorFormsAgree) {
    std::mt19937_64 rng(9);
    // Chosen byte pairs before the random ones. 0x7F + 0x01 must give 0x80, which a signed
    // saturating add would hold at 0x7F. The last pair mixes cases side by side: 0x80 + 0x80 and
    // 0xC8 + 0x64 stop at 0xFF while 0x64 + 0x64 gives 0xC8, so a carry leaking into a neighbour
    // would show.
    std::vector<std::pair<uint64_t, uint64_t>> pairs = {
        {0, 0},
        {~0ull, ~0ull},
        {0x7F7F7F7F7F7F7F7Full, 0x0101010101010101ull},
        {0x80FF00C864000000ull, 0x8001FF6464000000ull}};
    for (int n = 0; n < 20000; ++n) {
        pairs.emplace_back(rng(), rng());
    }
    for (const auto& [a, b] : pairs) {
        uint64_t expected = 0;
        for (int n = 0; n < 8; ++n) {
            const uint64_t s =
                std::min<uint64_t>(255, ((a >> (8 * n)) & 255) + ((b >> (8 * n)) & 255));
            expected |= s << (8 * n);
        }
        ASSERT_EQ(AddSaturateBytesPortable(a, b), expected) << std::hex << a << " " << b;
        // The same 64 bits as two pixels, low half first. AddSaturatePair adds into d, and the
        // halves are joined in the same order for the comparison.
        uint32_t d[2] = {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32)};
        const uint32_t s[2] = {static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)};
        AddSaturatePair(d, s);
        ASSERT_EQ(d[0] | (uint64_t{d[1]} << 32), expected);
    }
}

// The run kernels' fastest forms against their portable forms, on runs of
// every length around the vector width with sentinels on both sides, on
// pixels whose top bytes are set too, and on factors the vector form does not
// serve (it must then read the table as it stands).
TEST(Channels32, FastAndPortableRunsAgree) {
    // Five pixels put the start of each run 20 bytes into its vector, which is not a multiple of 8
    // or 16, so the kernels also meet starts that are off a vector boundary.
    constexpr size_t Guard = 5;
    constexpr uint32_t Sentinel = 0xA5C3E1F0;
    std::mt19937 rng(12);
    const auto tableFor = [](int32_t factor) {
        std::vector<uint8_t> t(256);
        for (int32_t k = 0; k < 256; ++k) {
            // The cast keeps only the low byte, which matters for factors outside 0 to 256: with
            // 260, k = 255 gives 258 and is stored as 2, and with -5, k = 1 gives -1 and is stored
            // as 255. Both forms must reproduce these wrapped entries.
            t[k] = static_cast<uint8_t>((k * factor) >> 8);
        }
        return t;
    };
    const auto guarded = [&](size_t n, bool zeros) {
        std::vector<uint32_t> v(Guard + n + Guard, Sentinel);
        for (size_t i = Guard; i < Guard + n; ++i) {
            v[i] = zeros && i % 3 == 0 ? 0 : rng();
        }
        return v;
    };
    // The list covers pairs that add up to 255, the identity factor 256, factors beyond the range
    // in both directions, and an ordinary pair whose table is altered afterwards.
    const struct {
        int32_t a, b; // factors; the tables hold (k * factor) >> 8 unless planted
        bool planted;
    } factors[] = {{0, 255, false}, {1, 254, false},  {128, 127, false},
                   {255, 0, false}, {256, 0, false},  {256, 255, false},
                   {257, 3, false}, {-5, 260, false}, {77, 178, true}};
    // A length of 0 must leave the destination alone, and the odd lengths leave a remainder after
    // any block of two, four or eight pixels.
    for (size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 61}) {
        for (const auto& f : factors) {
            std::vector<uint8_t> a = tableFor(f.a);
            const std::vector<uint8_t> b = tableFor(f.b);
            if (f.planted) {
                // For factor 77 the regular entry is 90 * 77 >> 8 = 27. A fast form that
                // multiplied by the factor instead of reading the table would give 27 here and
                // differ from the portable form.
                a[0x5A] = 3; // must show through wherever the byte 0x5A is
            }
            const std::vector<uint32_t> src = guarded(n, false);
            std::vector<uint32_t> src5A = src;
            for (size_t i = Guard; i < Guard + n; ++i) {
                // Forces the lowest byte of each pixel to 0x5A and clears the third, so the
                // planted entry is looked up in every pixel of the run rather than only where the
                // random data happens to contain it.
                src5A[i] = (src5A[i] & 0xFF00FF00u) | 0x5A;
            }
            for (const auto& input : {src, src5A}) {
                std::vector<uint32_t> fast = guarded(n, false);
                // Both destinations start out identical, guards included, so comparing the whole
                // vectors also catches a write by just one of the forms outside the run.
                std::vector<uint32_t> portable = fast;
                MapBytesRun(fast.data() + Guard, input.data() + Guard, n, a.data(), f.a);
                MapBytesRunPortable(portable.data() + Guard, input.data() + Guard, n, a.data());
                ASSERT_EQ(fast, portable) << "map, n " << n << " factor " << f.a;
                // Source and destination are the same memory here, so a kernel must not read a
                // pixel again after it has written it.
                std::vector<uint32_t> inPlace = input;
                MapBytesRun(inPlace.data() + Guard, inPlace.data() + Guard, n, a.data(), f.a);
                ASSERT_EQ(std::vector<uint32_t>(inPlace.begin() + Guard, inPlace.end() - Guard),
                          std::vector<uint32_t>(portable.begin() + Guard, portable.end() - Guard))
                    << "map in place, n " << n;
                fast = input;
                portable = input;
                MixBytesRun(fast.data() + Guard, src.data() + Guard, n, a.data(), f.a, b.data(),
                            f.b);
                MixBytesRunPortable(portable.data() + Guard, src.data() + Guard, n, a.data(),
                                    b.data());
                ASSERT_EQ(fast, portable) << "mix, n " << n << " factors " << f.a << " " << f.b;
            }
        }
        const std::vector<uint32_t> addend = guarded(n, true); // with black pixels
        std::vector<uint32_t> fast = guarded(n, false);
        std::vector<uint32_t> portable = fast;
        AddSaturateRun(fast.data() + Guard, addend.data() + Guard, n);
        AddSaturateRunPortable(portable.data() + Guard, addend.data() + Guard, n);
        ASSERT_EQ(fast, portable) << "add, n " << n;
        // Continues on the results of the plain add. Those were just found equal, so both forms
        // still start from the same pixels, many of them now near or at saturation.
        AddSaturateBytesRun(fast.data() + Guard, addend.data() + Guard, n);
        AddSaturateBytesRunPortable(portable.data() + Guard, addend.data() + Guard, n);
        ASSERT_EQ(fast, portable) << "byte add, n " << n;
        // The comparisons above would miss a stray write that both forms make alike. Checking the
        // sentinels of one vector is enough, as the other is equal to it.
        for (size_t i = 0; i < Guard; ++i) {
            ASSERT_EQ(fast[i], Sentinel);
            ASSERT_EQ(fast[fast.size() - 1 - i], Sentinel);
        }
    }
    // The plain add keeps the frame's top byte under black and takes the
    // picture's elsewhere; the 64-bit add saturates the top bytes too.
    uint32_t frame[2] = {0x7F102030, 0x7F102030};
    const uint32_t picture[2] = {0, 0x90F00101};
    // In the second pixel red is 0x10 + 0xF0 = 0x100 and stops at 0xFF, while green and blue just
    // grow by one to 0x21 and 0x31.
    AddSaturateRun(frame, picture, 2);
    EXPECT_EQ(frame[0], 0x7F102030u);
    EXPECT_EQ(frame[1], 0x90FF2131u);
    uint32_t bytes[1] = {0x7F102030};
    AddSaturateBytesRun(bytes, picture + 1, 1);
    // Here the top bytes are added as well: 0x7F + 0x90 is 0x10F, which stops at 0xFF.
    EXPECT_EQ(bytes[0], 0xFFFF2131u);
}

// Both paths of BlitAdd32 against the saturating rule, at placements that
// clip on every side, on odd columns too.
TEST(BlitAdd32, BothPathsGiveTheSaturatedSum) {
    std::mt19937 rng(10);
    Picture32Owned pic = RandomPicture32(rng, 36, 23);
    for (size_t i = 0; i < pic.pixels.size(); i += 7) {
        pic.pixels[i] = 0; // black adds nothing
    }
    // Must come after the loop, which has just made pixel 0 black. Over the 100 planted in the
    // background, 200 gives 300 and so a certain saturation at the frame's corner.
    pic.at(0, 0) = Rgb32(200, 200, 200);
    Picture32Owned background = RandomPicture32(rng, 320, 200);
    background.pixels[0] = Rgb32(100, 100, 100);
    // With a 36 x 23 picture, -36 and 320 are the first columns at which nothing is visible on the
    // left and on the right. -5 leaves an odd number of visible columns and -6 an even one. The
    // extreme values would overflow a plain x + width or y + height.
    const struct {
        int32_t x, y;
    } places[] = {{0, 0},     {101, 50}, {-5, 30}, {-6, -3},       {299, 190},
                  {300, 180}, {-36, 0},  {320, 0}, {INT32_MIN, 7}, {7, INT32_MAX}};
    for (const auto& at : places) {
        std::vector<uint32_t> expected = background.pixels;
        // The output size equals the picture size, so the reference walk reads each source pixel
        // once and serves as an unscaled, clipped blit.
        ReferenceStretch(expected.data(), pic.pixels.data(), 36, 23, at.x, at.y, 36, 23,
                         [](uint32_t& d, uint32_t p) {
                             uint32_t r = 0;
                             for (int n = 0; n < 3; ++n) {
                                 r |= std::min<uint32_t>(255, Byte(d, n) + Byte(p, n)) << (8 * n);
                             }
                             d = r;
                         });
        for (int32_t mmx : {0, 1}) {
            // UseMmx is a global that selects the path inside BlitAdd32. Each path gets its own
            // frame with the same background, so both are held to one expected picture.
            UseMmx = mmx;
            Frame32 f;
            std::copy(background.pixels.begin(), background.pixels.end(), f.frame());
            BlitAdd32(f.frame(), pic.record, at.x, at.y);
            ASSERT_EQ(f.pixels(), expected) << "UseMmx " << mmx << " at " << at.x << "," << at.y;
            ASSERT_TRUE(f.guardsIntact());
            if (at.x == 0 && at.y == 0) {
                EXPECT_EQ(f.at(0, 0), Rgb32(255, 255, 255));
            }
        }
    }
    // Puts the shared switch back to 0 so that later tests in the same program do not inherit the
    // last path.
    UseMmx = 0;
}

// Doubling gives a step of 128, so each source pixel fills a 2 x 2 block. Halving gives 512, so
// every second column and row is read. The index picture holds neither 0 nor the key, so a 0 in
// the frame means that nothing was drawn there.
TEST(BlitKeyedScaled, BlocksAndSkipsByTheSteps) {
    const Picture16 pic = IndexPicture16(16, 16);
    Frame16 big;
    BlitKeyedScaled(big.frame(), pic.record, 10, 20, 32, 32);
    Frame16 small;
    BlitKeyedScaled(small.frame(), pic.record, 10, 20, 8, 8);
    for (int32_t y = 0; y < 60; ++y) {
        for (int32_t x = 0; x < 50; ++x) {
            const int32_t i = x - 10;
            const int32_t j = y - 20;
            const bool inBig = i >= 0 && i < 32 && j >= 0 && j < 32;
            const bool inSmall = i >= 0 && i < 8 && j >= 0 && j < 8;
            ASSERT_EQ(big.at(x, y), inBig ? pic.record.pixels[(j / 2) * 16 + i / 2] : 0);
            ASSERT_EQ(small.at(x, y), inSmall ? pic.record.pixels[(j * 2) * 16 + i * 2] : 0);
        }
    }
}

// Every stretched member against the stated walk, for odd sizes and for
// rectangles that cross the frame's edges.
TEST(Stretched, AllMembersMatchTheWalk) {
    std::mt19937 rng(12);
    Picture16 pic16(7, 5);
    for (auto& p : pic16.pixels) {
        p = rng() % 4 == 0 ? KeyColour16 : static_cast<uint16_t>(rng());
    }
    Picture32Owned pic32 = RandomPicture32(rng, 7, 5);
    for (size_t i = 0; i < pic32.pixels.size(); i += 3) {
        // Puts both special values into the picture: index 0 is black, 3 the key, 6 black, and so
        // on. The keyed members must skip the key but draw black, and the adding members must
        // treat the key as an ordinary colour.
        pic32.pixels[i] = i % 2 ? KeyColour32 : 0;
    }
    const std::vector<uint16_t> back16 = RandomPixels16(rng, FramePixelCount);
    const Picture32Owned back32 = RandomPicture32(rng, 320, 200);
    // Covers uneven enlarging and shrinking, crossing the right and bottom edges, crossing the
    // left and top edges, the full frame, a width whose column step truncates to 0, a single
    // pixel, and a rectangle wholly off the frame.
    const struct {
        int32_t x, y, outW, outH;
    } rects[] = {{3, 4, 10, 13},   {100, 50, 3, 2},     {300, 180, 40, 40}, {-20, -9, 33, 21},
                 {0, 0, 320, 200}, {-1000, 5, 2000, 3}, {5, 5, 1, 1},       {400, 5, 9, 9}};
    // The 16-bit weight is out of 32, so the frame gets the remaining 11. The 32-bit factor f is
    // out of 255, so the frame gets 85.
    const uint32_t weight = 21;
    const int32_t f = 170;
    auto add = [](uint32_t& d, uint32_t p) {
        if (p != 0) {
            uint32_t r = 0;
            for (int n = 0; n < 3; ++n) {
                r |= std::min<uint32_t>(255, Byte(d, n) + Byte(p, n)) << (8 * n);
            }
            d = r;
        }
    };
    auto mix32 = [](uint32_t& d, uint32_t p) {
        if (p != KeyColour32) {
            uint32_t r = 0;
            for (int n = 0; n < 3; ++n) {
                // Each product is shifted before the sum, and the order matters: 255 over 255
                // gives 169 + 84 = 253, whereas shifting the sum once would give 254.
                r |= ((Byte(p, n) * f >> 8) + (Byte(d, n) * (255 - f) >> 8)) << (8 * n);
            }
            d = r;
        }
    };
    for (const auto& r : rects) {
        const std::string where = std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                                  std::to_string(r.outW) + "x" + std::to_string(r.outH);
        {
            Frame16 keyed, blend;
            std::copy(back16.begin(), back16.end(), keyed.frame());
            std::copy(back16.begin(), back16.end(), blend.frame());
            BlitKeyedScaled(keyed.frame(), pic16.record, r.x, r.y, r.outW, r.outH);
            BlitKeyedScaledBlend(blend.frame(), pic16.record, r.x, r.y, r.outW, r.outH, weight);
            std::vector<uint16_t> ek = back16, eb = back16;
            ReferenceStretch(ek.data(), pic16.pixels.data(), 7, 5, r.x, r.y, r.outW, r.outH,
                             [](uint16_t& d, uint16_t p) {
                                 if (p != KeyColour16) {
                                     d = p;
                                 }
                             });
            ReferenceStretch(eb.data(), pic16.pixels.data(), 7, 5, r.x, r.y, r.outW, r.outH,
                             [](uint16_t& d, uint16_t p) {
                                 if (p != KeyColour16) {
                                     // The picture takes the weight and the frame the rest. d is
                                     // read before it is assigned, so the old frame pixel enters
                                     // the sum.
                                     d = static_cast<uint16_t>(Weight565(p, weight) +
                                                               Weight565(d, 32 - weight));
                                 }
                             });
            ASSERT_EQ(keyed.pixels(), ek) << "BlitKeyedScaled " << where;
            ASSERT_EQ(blend.pixels(), eb) << "BlitKeyedScaledBlend " << where;
            ASSERT_TRUE(keyed.guardsIntact() && blend.guardsIntact()) << where;
        }
        Frame32 keyed, blend, added, clipped;
        for (Frame32* fr : {&keyed, &blend, &added, &clipped}) {
            std::copy(back32.pixels.begin(), back32.pixels.end(), fr->frame());
        }
        BlitKeyedScaled32(keyed.frame(), pic32.record, r.x, r.y, r.outW, r.outH);
        BlitKeyedScaledBlend32(blend.frame(), pic32.record, r.x, r.y, r.outW, r.outH, f);
        BlitAddScaled32(added.frame(), pic32.record, r.x, r.y, r.outW, r.outH);
        BlitAddScaledClipped32(clipped.frame(), pic32.record, r.x, r.y, r.outW, r.outH);
        std::vector<uint32_t> ek = back32.pixels, eb = back32.pixels, ea = back32.pixels;
        ReferenceStretch(ek.data(), pic32.pixels.data(), 7, 5, r.x, r.y, r.outW, r.outH,
                         [](uint32_t& d, uint32_t p) {
                             if (p != KeyColour32) {
                                 d = p;
                             }
                         });
        ReferenceStretch(eb.data(), pic32.pixels.data(), 7, 5, r.x, r.y, r.outW, r.outH, mix32);
        ReferenceStretch(ea.data(), pic32.pixels.data(), 7, 5, r.x, r.y, r.outW, r.outH, add);
        ASSERT_EQ(keyed.pixels(), ek) << "BlitKeyedScaled32 " << where;
        ASSERT_EQ(blend.pixels(), eb) << "BlitKeyedScaledBlend32 " << where;
        ASSERT_EQ(added.pixels(), ea) << "BlitAddScaled32 " << where;
        // The clipped member is held to the same picture as BlitAddScaled32: how a member clips
        // must not change which pixels appear.
        ASSERT_EQ(clipped.pixels(), ea) << "BlitAddScaledClipped32 " << where;
        for (Frame32* fr : {&keyed, &blend, &added, &clipped}) {
            ASSERT_TRUE(fr->guardsIntact()) << where;
        }
    }
}

// A picture without columns or without rows has nothing to stretch: no
// member reads a pixel of it or draws.
TEST(Stretched, EmptyPicturesDrawNothing) {
    // Covers both dimensions zero and each one alone. The expected frame is simply the untouched
    // background, since ReferenceStretch would read pixel 0 of an empty vector.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{7, 0}}) {
        const Picture16 p16(w, h);
        const Picture32Owned p32(w, h);
        // A non-zero fill, so that even drawing black would show. The calls can share one frame
        // because none of them may change it.
        Frame16 f16(0x0F0F);
        BlitKeyedScaled(f16.frame(), p16.record, 10, 10, 6, 4);
        BlitKeyedScaledBlend(f16.frame(), p16.record, 10, 10, 6, 4, 12);
        EXPECT_EQ(f16.pixels(), std::vector<uint16_t>(FramePixelCount, 0x0F0F)) << w << "x" << h;
        Frame32 f32(0x00102030);
        BlitKeyedScaled32(f32.frame(), p32.record, 10, 10, 6, 4);
        BlitKeyedScaledBlend32(f32.frame(), p32.record, 10, 10, 6, 4, 77);
        BlitAddScaled32(f32.frame(), p32.record, 10, 10, 6, 4);
        BlitAddScaledClipped32(f32.frame(), p32.record, 10, 10, 6, 4);
        EXPECT_EQ(f32.pixels(), std::vector<uint32_t>(FramePixelCount, 0x00102030))
            << w << "x" << h;
    }
}

TEST(BlitAddScaledClipped32, DrawsOnlyTheColumnsInsideTheFrame) {
    Picture32Owned pic(4, 4, Rgb32(1, 2, 3));
    Frame32 f;
    // Columns 300 to 339 are asked for and only the first 20 lie inside. The picture has a single
    // colour, so the check depends on the clipping alone and not on the column step.
    BlitAddScaledClipped32(f.frame(), pic.record, 300, 10, 40, 5);
    for (int32_t x = 290; x < 320; ++x) {
        EXPECT_EQ(f.at(x, 10), x >= 300 ? Rgb32(1, 2, 3) : 0u) << x;
    }
    // This pixel follows (319, 10) directly in memory, so it is the first one hit by a row that
    // runs on past the right edge.
    EXPECT_EQ(f.at(0, 11), 0u); // no spill onto the next row
    EXPECT_TRUE(f.guardsIntact());
}

// The unstretched keyed members, 16- and 32-bit, with the key and clipping.
TEST(Keyed, BlendsAndCopiesSkipTheKey) {
    std::mt19937 rng(13);
    Picture16 p16(9, 6);
    Picture32Owned p32 = RandomPicture32(rng, 9, 6);
    for (size_t i = 0; i < p16.pixels.size(); ++i) {
        // Every fourth pixel is the key, in the same places in both pictures. As the width is 9,
        // the key columns move from row to row: 1 and 5 in the first, then 0, 4 and 8.
        p16.pixels[i] = i % 4 == 1 ? KeyColour16 : static_cast<uint16_t>(rng());
        if (i % 4 == 1) {
            p32.pixels[i] = KeyColour32;
        }
    }
    const std::vector<uint16_t> back16 = RandomPixels16(rng, FramePixelCount);
    const Picture32Owned back32 = RandomPicture32(rng, 320, 200);
    const int32_t f = 90;
    const uint32_t weight = 9;
    // One placement fully inside, one cut at the left and bottom, one cut at the right and top,
    // and one at the integer limits where nothing may be drawn.
    for (const auto& [x, y] : {std::pair{20, 30}, std::pair{-4, 197}, std::pair{315, -2},
                               std::pair{INT32_MAX, INT32_MIN}}) {
        Frame16 blend16;
        std::copy(back16.begin(), back16.end(), blend16.frame());
        BlitKeyedBlend(blend16.frame(), p16.record, x, y, weight);
        std::vector<uint16_t> e16 = back16;
        ReferenceStretch(
            e16.data(), p16.pixels.data(), 9, 6, x, y, 9, 6, [](uint16_t& d, uint16_t p) {
                if (p != KeyColour16) {
                    d = static_cast<uint16_t>(Weight565(p, weight) + Weight565(d, 32 - weight));
                }
            });
        ASSERT_EQ(blend16.pixels(), e16) << x << "," << y;

        Frame32 copy32, blend32;
        std::copy(back32.pixels.begin(), back32.pixels.end(), copy32.frame());
        std::copy(back32.pixels.begin(), back32.pixels.end(), blend32.frame());
        BlitKeyed32(copy32.frame(), p32.record, x, y);
        BlitKeyedBlend32(blend32.frame(), p32.record, x, y, f);
        std::vector<uint32_t> ec = back32.pixels, eb = back32.pixels;
        ReferenceStretch(ec.data(), p32.pixels.data(), 9, 6, x, y, 9, 6,
                         [](uint32_t& d, uint32_t p) {
                             if (p != KeyColour32) {
                                 d = p;
                             }
                         });
        ReferenceStretch(
            eb.data(), p32.pixels.data(), 9, 6, x, y, 9, 6, [](uint32_t& d, uint32_t p) {
                if (p != KeyColour32) {
                    uint32_t r = 0;
                    for (int n = 0; n < 3; ++n) {
                        r |= ((Byte(p, n) * f >> 8) + (Byte(d, n) * (255 - f) >> 8)) << (8 * n);
                    }
                    d = r;
                }
            });
        ASSERT_EQ(copy32.pixels(), ec) << x << "," << y;
        ASSERT_EQ(blend32.pixels(), eb) << x << "," << y;
        ASSERT_TRUE(blend16.guardsIntact() && copy32.guardsIntact() && blend32.guardsIntact());
    }
}

// The 32-bit sprites walk exactly like the 16-bit ones: drawn with the same
// distinct pixel values, both frames must show the same values.
TEST(DrawRotatedSprite32, WalksLikeTheSixteenBitSprite) {
    // 23 * 11 pixels hold the values 1 to 253. They are distinct, never 0 and never the key, and
    // they fit into the lowest byte, so the same number works as a pixel in both formats.
    std::mt19937 rng(14);
    const Picture16 p16 = IndexPicture16(23, 11);
    Picture32Owned p32(23, 11);
    std::copy(p16.pixels.begin(), p16.pixels.end(), p32.pixels.begin());
    // The key differs between the formats, so it is planted separately at the same place in each
    // picture. Both sprites must then leave the same hole.
    p32.at(3, 4) = KeyColour32;
    Picture16 keyed16 = IndexPicture16(23, 11);
    keyed16.at(3, 4) = KeyColour16;
    const int32_t f = 140;
    for (int n = 0; n < 40; ++n) {
        // The cast comes before the subtraction because the remainder is unsigned and would wrap
        // below zero. Centres range from -40 to 359 across and from -50 to 249 down, so some
        // sprites are partly or wholly off the frame.
        const int32_t cx = static_cast<int32_t>(rng() % 400) - 40;
        const int32_t cy = static_cast<int32_t>(rng() % 300) - 50;
        const uint8_t angle = static_cast<uint8_t>(rng());
        // Gives zooms from 0.2 to 2.675, both shrinking and enlarging.
        const float zoom = 0.2f + static_cast<float>(rng() % 100) / 40.0f;
        Frame16 f16(0);
        DrawRotatedSprite(f16.frame(), keyed16.record, cx, cy, angle, zoom);
        Frame32 f32(0);
        DrawRotatedSprite32(f32.frame(), p32.record, cx, cy, angle, zoom);
        for (int32_t i = 0; i < FramePixelCount; ++i) {
            ASSERT_EQ(f32.frame()[i], f16.frame()[i]) << "pixel " << i << " angle " << int(angle);
        }
        ASSERT_TRUE(f32.guardsIntact());

        // The blend mixes exactly the pixels the opaque draw writes.
        const uint32_t back = Rgb32(40, 80, 120);
        Frame32 b32(back);
        DrawRotatedSpriteBlend32(b32.frame(), p32.record, cx, cy, angle, zoom, f);
        for (int32_t i = 0; i < FramePixelCount; ++i) {
            // The 16-bit frame serves as mask and as source: 0 means the sprite did not cover this
            // pixel, anything else is the picture value to be mixed.
            const uint32_t p = f16.frame()[i];
            uint32_t expected = back;
            if (p != 0) {
                expected = 0;
                for (int k = 0; k < 3; ++k) {
                    // The picture values fill only the lowest byte, so a value of 253 gives blue
                    // 138 + 53 = 191, while green and red keep just the background's share, 35 and
                    // 17. A covered pixel therefore always differs from the background.
                    expected |= ((Byte(p, k) * f >> 8) + (Byte(back, k) * (255 - f) >> 8))
                                << (8 * k);
                }
            }
            ASSERT_EQ(b32.frame()[i], expected) << "blend pixel " << i;
        }
        ASSERT_TRUE(b32.guardsIntact());
    }
}

} // namespace
