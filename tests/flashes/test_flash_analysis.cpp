// The flash analysis on made-up sequences: a block that flashes as large as
// the area limit and smaller, four flashes a second and three, red flashes,
// a slow fade, and a texture that slides past.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/flashes/flash_analysis.h"

namespace {

constexpr int W = 320, H = 200;
constexpr uint16_t White = 0xFFFF, Black = 0x0000, DarkBlue = 0x0008, Red = 0xF800;

// Pictures every 30 ms for `ms`, each drawn by `draw(ms, picture)`.
flashes::Analysis Play(uint32_t ms,
                       const std::function<void(uint32_t, std::vector<uint16_t>&)>& draw) {
    flashes::Analysis analysis(W, H, flashes::Settings{});
    std::vector<uint16_t> picture(size_t(W) * H);
    for (uint32_t t = 0; t <= ms; t += 30) {
        std::fill(picture.begin(), picture.end(), DarkBlue);
        draw(t, picture);
        analysis.Add(t, picture.data());
    }
    return analysis;
}

void Block(std::vector<uint16_t>& picture, int x0, int y0, int size, uint16_t colour) {
    for (int y = y0; y < y0 + size; ++y) {
        for (int x = x0; x < x0 + size; ++x) {
            picture[size_t(y) * W + size_t(x)] = colour;
        }
    }
}

// On for half of each period, off for the other half.
bool On(uint32_t t, uint32_t periodMs) {
    return t % periodMs < periodMs / 2;
}

TEST(FlashAnalysis, ABlockFlashingFourTimesASecondExceedsThreeDoNot) {
    struct Case {
        const char* what;
        int size;        // the field is 107 x 80: a quarter is 2140 pixels
        uint32_t period; // ms
        bool exceeds;
    };
    const Case cases[] = {
        {"50 x 50, 4 Hz", 50, 240, true},  // 2500 pixels, 4.2 flashes a second
        {"50 x 50, 3 Hz", 50, 360, false}, // 2.8 flashes a second
        {"44 x 44, 8 Hz", 44, 120, false}, // 1936 pixels: below a quarter of a field
        {"200 x 200, 5 Hz", 200, 210, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const flashes::Analysis a = Play(3000, [&](uint32_t t, std::vector<uint16_t>& p) {
            Block(p, 100, 0, c.size, On(t, c.period) ? White : Black);
        });
        const std::vector<flashes::Finding> found = a.Findings();
        EXPECT_EQ(!found.empty(), c.exceeds) << a.MostTransitions(flashes::Kind::General);
        if (!found.empty()) {
            EXPECT_EQ(found[0].kind, flashes::Kind::General);
            EXPECT_LE(found[0].fromMs, 1000u);
            EXPECT_GE(found[0].toMs, 2500u);
        }
        EXPECT_EQ(a.MostTransitions(flashes::Kind::Red), 0);
    }
}

TEST(FlashAnalysis, SaturatedRedCountsAsRedAndDimChangesDoNot) {
    const flashes::Analysis red = Play(2000, [](uint32_t t, std::vector<uint16_t>& p) {
        Block(p, 0, 0, 120, On(t, 180) ? Red : Black);
    });
    EXPECT_GT(red.MostTransitions(flashes::Kind::Red), 6);
    // Between two dark greys: a change of luminance below 0.1 is no flash.
    const flashes::Analysis dim = Play(2000, [](uint32_t t, std::vector<uint16_t>& p) {
        Block(p, 0, 0, 150, On(t, 120) ? uint16_t(0x2104) : uint16_t(0x18C3));
    });
    EXPECT_EQ(dim.MostTransitions(flashes::Kind::General), 0);
    EXPECT_TRUE(dim.Findings().empty());
}

// A fade over many pictures is one transition, however slow; bright to
// brighter (the darker state above 0.8) none.
TEST(FlashAnalysis, AFadeIsOneTransitionAndBrightChangesAreNone) {
    const flashes::Analysis fade = Play(2000, [](uint32_t t, std::vector<uint16_t>& p) {
        const int level = std::min(31, int(t / 60));
        Block(p, 0, 0, 150, uint16_t(level << 11 | (level * 2) << 5 | level));
    });
    EXPECT_EQ(fade.MostTransitions(flashes::Kind::General), 1);
    const flashes::Analysis bright = Play(2000, [](uint32_t t, std::vector<uint16_t>& p) {
        Block(p, 0, 0, 150, On(t, 120) ? White : uint16_t(0xEF7D)); // luminance 0.86 and 1
    });
    EXPECT_EQ(bright.MostTransitions(flashes::Kind::General), 0);
}

// Stripes sliding by a pixel a picture brighten as many pixels as they darken.
TEST(FlashAnalysis, ATextureSlidingPastDoesNotFlash) {
    const flashes::Analysis a = Play(3000, [](uint32_t t, std::vector<uint16_t>& p) {
        const int shift = int(t / 30);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                p[size_t(y) * W + size_t(x)] = ((x + shift) / 4) % 2 ? White : Black;
            }
        }
    });
    EXPECT_TRUE(a.Findings().empty()) << a.MostTransitions(flashes::Kind::General);
}

} // namespace
