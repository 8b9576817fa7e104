// PresentFrame into a memory surface whose pitch exceeds the row, filled with
// a guard pattern: every pair of the selection table, both 16-bit layouts and
// the interlaced variants, checked byte for byte against a model that knows
// only where the frame belongs and what each pixel becomes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/present.h"
#include "framework/present_internal.h"
#include "memory_display.h"
#include "platform/clock.h"

namespace {

// Presents a known picture into guarded memory and compares the whole surface with a model
// computed pixel by pixel. A Case picks the frame format, display mode, 16-bit layout and
// interlacing. A MemoryDisplay is built from it first, because the sizes, depths and pitch the
// model reads are globals. Then the picture and guard are filled, the surface is copied as the
// "before" state, the frame is presented, and ExpectedSurface is laid over that copy. Further
// tests cover failed locks, unlisted pairs, clock cost and the 32-to-16-bit reduction.
struct Case {
    int format;
    int mode;
    bool rgb555;
    int interlaced;
};

std::vector<Case> EveryPresentedCase() {
    const int pairs[][2] = {
        {0, 2},  {0, 5},  {0, 8},  {0, 11}, {0, 14}, {1, 2},  {1, 5},  {1, 3},
        {1, 6},  {1, 4},  {1, 7},  {1, 8},  {1, 9},  {1, 10}, {1, 11}, {1, 14},
        {1, 12}, {1, 15}, {1, 13}, {1, 16}, {2, 8},  {2, 11}, {2, 14}, {3, 8},
        {3, 9},  {3, 10}, {3, 11}, {3, 14}, {3, 12}, {3, 15}, {3, 13}, {3, 16},
    };
    std::vector<Case> cases;
    for (const auto& pair : pairs) {
        // The mode is dereferenced unchecked, so each mode number listed above must exist in the
        // display mode table.
        const int32_t bits = DisplayModeAt(pair[1])->bits;
        for (bool rgb555 : {false, true}) {
            for (int interlaced : {0, 1}) {
                // The 555 layout exists only for 16-bit modes and interlacing only from
                // FirstInterlacedMode on. A 16-bit mode from there on therefore yields four cases,
                // an earlier 32-bit one just one.
                if ((rgb555 && bits != 16) || (interlaced && pair[1] < FirstInterlacedMode)) {
                    continue;
                }
                cases.push_back({pair[0], pair[1], rgb555, interlaced});
            }
        }
    }
    return cases;
}

// Names must be unique within the suite and free of punctuation. All four fields go into the name,
// so distinct cases cannot collide.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    return "Format" + std::to_string(c.format) + "Mode" + std::to_string(c.mode) +
           (c.rgb555 ? "Rgb555" : "") + (c.interlaced ? "Interlaced" : "");
}

// The multiplier is odd, so 256 consecutive bytes all differ (7, 138, 13, ...) and the pattern
// repeats only after that. A write that lands a few bytes off, or copies guard bytes along, shows
// up.
uint8_t GuardByte(size_t i) {
    return static_cast<uint8_t>(i * 131 + 7);
}

// Random pixels, all bits in play (the unshown top byte of 32-bit pixels too).
void FillPicture(void* picture, size_t bytes, uint32_t seed) {
    auto* p = static_cast<uint8_t*>(picture);
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        p[i] = static_cast<uint8_t>(seed >> 24);
    }
}

// Red moves down one bit, green loses its lowest bit and moves down, blue stays, and bit 15 ends
// up clear. For example 0xFC08 (31, 32, 8) becomes 0x7E08 (31, 16, 8).
uint16_t To555(uint16_t p) {
    return static_cast<uint16_t>(((p & 0xF800) >> 1) | ((p & 0x07C0) >> 1) | (p & 0x001F));
}

// Channels are truncated, not rounded, and the masks drop the top byte: 0x00FF8040 gives 31, 32
// and 8, which is 0xFC08.
uint16_t To565(uint32_t s) {
    return static_cast<uint16_t>(((s >> 19) & 0x1F) << 11 | ((s >> 10) & 0x3F) << 5 |
                                 ((s >> 3) & 0x1F));
}

// The display pixel, as bytes, that frame pixel (x, y) becomes.
std::vector<uint8_t> ShownPixel(const uint8_t* picture, int32_t x, int32_t y, bool rgb555) {
    const size_t index = static_cast<size_t>(y) * FrameWidth + x;
    uint32_t value;
    if (FrameBits == 16) {
        uint16_t p;
        std::memcpy(&p, picture + 2 * index, 2);
        value = p;
    } else {
        std::memcpy(&value, picture + 4 * index, 4);
        if (DisplayBits == 16) {
            value = To565(value);
        }
    }
    // Going through 565 first loses nothing extra: cutting green from 8 bits to 6 and then to 5
    // keeps the same bits as cutting it to 5 directly.
    if (DisplayBits == 16 && rgb555) {
        value = To555(static_cast<uint16_t>(value));
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(BytesPerPixel(DisplayBits)));
    for (size_t b = 0; b < bytes.size(); ++b) {
        // Lowest byte first, as the surface stores it. A three-byte pixel thereby drops the top
        // byte of a 32-bit value, while a four-byte one keeps it.
        bytes[b] = static_cast<uint8_t>(value >> (8 * b));
    }
    return bytes;
}

// The surface after presenting `picture` onto `before`.
std::vector<uint8_t> ExpectedSurface(const std::vector<uint8_t>& before, const uint8_t* picture,
                                     bool rgb555, bool interlaced) {
    // Starting from the old contents makes borders, spare row bytes and skipped lines part of the
    // expectation: they must keep their guard values.
    std::vector<uint8_t> after = before;
    // Only the width decides on doubling. A 320x200 frame on 640x480 is doubled with 40 rows free
    // above and below; on 320x240 it stays single with 20.
    const bool doubled = DisplayWidth >= 2 * FrameWidth;
    const int32_t scale = doubled ? 2 : 1;
    const int32_t left = (DisplayWidth - scale * FrameWidth) / 2;
    const int32_t top = (DisplayHeight - scale * FrameHeight) / 2;
    const int32_t bytes = BytesPerPixel(DisplayBits);
    for (int32_t y = 0; y < FrameHeight; ++y) {
        for (int32_t x = 0; x < FrameWidth; ++x) {
            const std::vector<uint8_t> pixel = ShownPixel(picture, x, y, rgb555);
            // Interlacing drops the second copy of a doubled row but not of a doubled column, so
            // every other display row in the picture area keeps its old bytes. An undoubled frame
            // is expected to look the same either way.
            for (int32_t dy = 0; dy < (doubled && !interlaced ? 2 : 1); ++dy) {
                for (int32_t dx = 0; dx < scale; ++dx) {
                    const size_t at = static_cast<size_t>(top + scale * y + dy) * Pitch +
                                      static_cast<size_t>(left + scale * x + dx) * bytes;
                    std::memcpy(after.data() + at, pixel.data(), pixel.size());
                }
            }
        }
    }
    return after;
}

void FillGuard(uint8_t* memory, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        memory[i] = GuardByte(i);
    }
}

// The first differing byte as row and column, for a readable failure.
testing::AssertionResult SameSurface(const std::vector<uint8_t>& expected, const uint8_t* actual) {
    // Runs over the expected size, so the actual memory must be at least that long.
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            return testing::AssertionFailure()
                   << "byte " << i << " (row " << i / Pitch << ", byte " << i % Pitch
                   << " of the row) is " << int(actual[i]) << ", expected " << int(expected[i]);
        }
    }
    return testing::AssertionSuccess();
}

class PresentEveryPair : public testing::TestWithParam<Case> {};

TEST_P(PresentEveryPair, WritesEveryPixelInPlaceAndNothingElse) {
    const Case c = GetParam();
    // 7 spare bytes per row: rows end and start off word boundaries.
    MemoryDisplay memory(c.format, c.mode, c.interlaced, c.rgb555, 7);
    // A pair without a conversion draws nothing, so stop here with a clear cause instead of a
    // surface mismatch.
    ASSERT_NE(CopyKind, ConversionNone);
    ASSERT_EQ(Rgb555, c.rgb555);
    const size_t pictureBytes =
        static_cast<size_t>(FrameWidth) * FrameHeight * BytesPerPixel(FrameBits);
    FillPicture(FrameBuffer, pictureBytes, 0x5EED + c.mode);
    // Taken before presenting, so that a conversion done in place in the frame buffer would be
    // noticed.
    const std::vector<uint8_t> picture(static_cast<uint8_t*>(FrameBuffer),
                                       static_cast<uint8_t*>(FrameBuffer) + pictureBytes);
    FillGuard(memory.Memory(), memory.bytes);
    const std::vector<uint8_t> before(memory.Memory(), memory.Memory() + memory.bytes);

    PresentFrame(SurfaceAddress, FrameBuffer);

    EXPECT_EQ(std::memcmp(FrameBuffer, picture.data(), pictureBytes), 0)
        << "the given picture was changed";
    EXPECT_TRUE(SameSurface(ExpectedSurface(before, picture.data(), c.rgb555, c.interlaced != 0),
                            memory.Memory()));
    if (PreConvert == From32To565 || Rgb555) {
        // The converted frame stays in the scratch picture.
        const auto* scratch = static_cast<const uint8_t*>(ConversionScratch);
        for (int32_t y : {0, FrameHeight - 1}) {
            for (int32_t x : {0, 1, FrameWidth - 1}) {
                const std::vector<uint8_t> pixel = ShownPixel(picture.data(), x, y, c.rgb555);
                // Scratch rows are packed and unscaled, two bytes a pixel, so neither Pitch nor
                // the centring offset enters here. The first and last rows and columns reveal a
                // conversion that stops short or slips.
                const size_t index = static_cast<size_t>(y) * FrameWidth + x;
                EXPECT_EQ(std::memcmp(scratch + 2 * index, pixel.data(), 2), 0) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Present, PresentEveryPair, testing::ValuesIn(EveryPresentedCase()),
                         CaseName);

TEST(Present, ReducesAndRelayoutsChannelsExactly) {
    // Red 255, green 128, blue 64 is 565 (31, 32, 8) and 555 (31, 16, 8).
    for (bool rgb555 : {false, true}) {
        MemoryDisplay memory(1, 2, 0, rgb555, 0);
        static_cast<uint32_t*>(FrameBuffer)[0] = 0x00FF8040;
        PresentFrame(SurfaceAddress, FrameBuffer);
        uint16_t shown;
        // Reading the very first surface bytes relies on this mode showing the frame without a
        // border. The expected values are written out by hand, independent of To565 and To555.
        std::memcpy(&shown, memory.Memory(), 2);
        EXPECT_EQ(shown, rgb555 ? (31 << 10 | 16 << 5 | 8) : (31 << 11 | 32 << 5 | 8));
    }
}

TEST(Present, AFailedLockDropsTheFrameWithoutUnlockAndTheNextIsShown) {
    MemoryDisplay memory(0, 5, 0, false, 0); // rows back to back: the one-block copy
    int unlocks = 0;
    // The hook runs when the surface is unlocked, so its calls count unlocks.
    platform::SetFrameHook([&](const platform::FrameView&) { ++unlocks; });
    FillPicture(FrameBuffer, 320 * 200 * 2, 99);
    FillGuard(memory.Memory(), memory.bytes);
    const std::vector<uint8_t> before(memory.Memory(), memory.Memory() + memory.bytes);

    platform::FailNextLocks(1);
    PresentFrame(SurfaceAddress, FrameBuffer);
    EXPECT_TRUE(SameSurface(before, memory.Memory()));
    EXPECT_EQ(unlocks, 0);

    // Only one lock was set to fail, so this same frame must now appear, on a surface still
    // holding the untouched guard.
    PresentFrame(SurfaceAddress, FrameBuffer);
    EXPECT_EQ(unlocks, 1);
    EXPECT_TRUE(
        SameSurface(ExpectedSurface(before, static_cast<const uint8_t*>(FrameBuffer), false, false),
                    memory.Memory()));
}

TEST(Present, APairOutsideTheTableLocksAndUnlocksButDrawsNothing) {
    MemoryDisplay memory(0, 16, 0, false, 0);
    ASSERT_EQ(CopyKind, ConversionNone);
    std::vector<platform::FrameView> seen;
    platform::SetFrameHook([&](const platform::FrameView& view) { seen.push_back(view); });
    FillPicture(FrameBuffer, 320 * 200 * 2, 3);
    FillGuard(memory.Memory(), memory.bytes);
    const std::vector<uint8_t> before(memory.Memory(), memory.Memory() + memory.bytes);
    PresentFrame(SurfaceAddress, FrameBuffer);
    EXPECT_TRUE(SameSurface(before, memory.Memory()));
    // Must stop the test on failure, since seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].address, memory.Memory());
    EXPECT_EQ(seen[0].pitch, Pitch);
    EXPECT_EQ(seen[0].width, 640);
    EXPECT_EQ(seen[0].height, 480);
    EXPECT_EQ(seen[0].bits, 32);
}

TEST(Present, EveryFrameCostsItsSetTimeOnTheVirtualClock) {
    MemoryDisplay memory(0, 5, 0, false, 0);
    platform::clock::UseVirtualClock({1000, 10, 0});
    platform::clock::SetFrameCost(12'345);
    PresentFrame(SurfaceAddress, FrameBuffer);
    // The clock also moves 10 ticks per read, so an exact sum shows that PresentFrame adds the set
    // cost and reads the clock not once.
    EXPECT_EQ(platform::clock::VirtualTicks(), 1000u + 12'345u);
    platform::FailNextLocks(1); // a dropped frame was still drawn: it costs the same
    PresentFrame(SurfaceAddress, FrameBuffer);
    EXPECT_EQ(platform::clock::VirtualTicks(), 1000u + 2 * 12'345u);
    // The clock is shared by the whole process; later tests would otherwise run on virtual time.
    platform::clock::UseRealClock();
}

} // namespace

namespace {

// The reduction's fastest form against its portable form on odd lengths and
// unaligned starts, with guard bytes on both sides of the target, and the
// rule itself on pixels worked out by hand (top bytes are dropped).
TEST(Reduce32To565, FastAndPortableFormsAgree) {
    constexpr size_t Guard = 6;
    // Room for 80 pixels at the largest offset, 3. The longest run below reads 3 + 4 * 61 = 247
    // bytes; raise this size along with the lengths.
    std::vector<uint8_t> source(4 * 80 + 3);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
    }
    for (size_t offset : {0, 1, 3}) {
        // Lengths just below, at and above 8 and 16 exercise block edges and leftovers; 0 must
        // write nothing.
        for (size_t n : {0, 1, 7, 8, 15, 16, 17, 33, 61}) {
            std::vector<uint8_t> fast(Guard + 2 * n + Guard, 0xA7);
            std::vector<uint8_t> portable = fast;
            Reduce32To565(source.data() + offset, fast.data() + Guard, n);
            Reduce32To565Portable(source.data() + offset, portable.data() + Guard, n);
            ASSERT_EQ(fast, portable) << "offset " << offset << " n " << n;
            // Equality alone would miss both forms overrunning in the same way, so the guard bytes
            // are checked against their fill value too.
            for (size_t i = 0; i < Guard; ++i) {
                ASSERT_EQ(fast[i], 0xA7);
                ASSERT_EQ(fast[fast.size() - 1 - i], 0xA7);
            }
        }
    }
    const uint32_t pixels[9] = {0x00FFFFFF, 0xFF000000, 0x00F80000, 0x0007FC00, 0x000000F8,
                                0x00070307, 0x12345678, 0x00808080, 0x00FF00FF};
    // 0x12345678, for instance, has red 0x34, green 0x56 and blue 0x78, cut to 6, 21 and 15:
    // 0x3000 + 0x02A0 + 0x000F = 0x32AF. 0x00070307 lies wholly in the dropped bits and gives 0,
    // where rounding would not.
    const uint16_t expected[9] = {0xFFFF, 0x0000, 0xF800, 0x07E0, 0x001F,
                                  0x0000, 0x32AF, 0x8410, 0xF81F};
    uint16_t out[9];
    Reduce32To565(reinterpret_cast<const uint8_t*>(pixels), reinterpret_cast<uint8_t*>(out), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i], expected[i]) << std::hex << pixels[i];
    }
}

} // namespace
