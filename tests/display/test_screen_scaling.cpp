// How the screen draws a picture into its 4:3 area: sharp-bilinear keeps the
// scan lines of an interlaced picture equally bright at a scale that is no
// whole number, where nearest-neighbour makes some lines a pixel row thicker.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/display_driver.h"
#include "platform/display_screen_internal.h"

namespace {

TEST(SharpPrescale, LargestWholeMultiplesThatFit) {
    struct Case {
        int w, h, areaW, areaH, x, y;
    };
    const Case cases[] = {
        {320, 200, 1440, 1080, 4, 5}, {640, 480, 1440, 1080, 2, 2}, {320, 240, 1440, 1080, 4, 4},
        {640, 400, 1280, 960, 2, 2},  {320, 200, 300, 150, 1, 1},   {0, 0, 100, 100, 1, 1},
    };
    for (const Case& c : cases) {
        const platform::WholeScale s = platform::SharpPrescale(c.w, c.h, c.areaW, c.areaH);
        EXPECT_EQ(s.x, c.x) << c.w << "x" << c.h << " in " << c.areaW << "x" << c.areaH;
        EXPECT_EQ(s.y, c.y) << c.w << "x" << c.h << " in " << c.areaW << "x" << c.areaH;
    }
}

TEST(DrawSharp, InterlacedLinesStayEvenInAnAreaOfNoWholeMultiple) {
    // 64x40 with every other row lit, into 200x150: the 4:3 area is 200x150,
    // multiples 3 x 3 (192x120): rows are 3.75 pixels high on screen.
    SDL_Surface* output = SDL_CreateRGBSurfaceWithFormat(0, 200, 150, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(output, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(output);
    ASSERT_NE(renderer, nullptr);
    SDL_Texture* picture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 64, 40);
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
    std::vector<uint32_t> pixels(64 * 40, 0);
    for (int y = 0; y < 40; y += 2) {
        for (int x = 0; x < 64; ++x) {
            pixels[size_t(y) * 64 + x] = 0x00C83264; // distinct channels
        }
    }
    const platform::FrameView view{
        reinterpret_cast<const uint8_t*>(pixels.data()), 64 * 4, 64, 40, 32, false};
    platform::ScreenTexture texture;
    platform::DrawSharp(renderer, view, texture);
    SDL_RenderPresent(renderer);
    ASSERT_TRUE(texture.texture);
    EXPECT_EQ(texture.width, 192);
    EXPECT_EQ(texture.height, 120);

    // The red of the middle column, summed over each lit line.
    const auto* rows = static_cast<const uint8_t*>(output->pixels);
    std::vector<int> lines;
    int sum = 0;
    for (int y = 0; y < 150; ++y) {
        const uint32_t p =
            *reinterpret_cast<const uint32_t*>(rows + size_t(y) * output->pitch + 100 * 4);
        const int red = int(p >> 16 & 0xFF);
        if (red > 0) {
            sum += red;
        } else if (sum > 0) {
            lines.push_back(sum);
            sum = 0;
        }
    }
    if (sum > 0) {
        lines.push_back(sum);
    }
    ASSERT_EQ(lines.size(), 20u);
    for (int line : lines) {
        // A pixel row more or less would be a quarter of a line's weight.
        EXPECT_NEAR(line, lines[0], lines[0] / 10) << "a scan line thicker than the others";
    }
    texture = {};
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(output);
}

} // namespace
