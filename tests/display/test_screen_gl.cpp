// The screen's sharp-bilinear program on SDL's OpenGL renderer, in a private
// X server with a software OpenGL: the picture drawn at its own size through
// the program matches, pixel for pixel, the picture repeated by whole
// multiples while uploaded and filtered linearly, in each pixel format.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display_driver.h"
#include "platform/display_screen_internal.h"
#include "tests/program/x11_harness.h"

namespace {

struct Output {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ~Output() {
        if (renderer) {
            SDL_DestroyRenderer(renderer);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// What the renderer shows after DrawSharp, as 0x00RRGGBB.
std::vector<uint32_t> Drawn(SDL_Renderer* renderer, const platform::FrameView& view,
                            platform::ScreenTexture& texture, int width, int height) {
    platform::DrawSharp(renderer, view, texture);
    std::vector<uint32_t> pixels(size_t(width) * height);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) !=
        0) {
        pixels.clear();
    }
    SDL_RenderPresent(renderer);
    return pixels;
}

TEST(SharpProgram, MatchesTheRepeatedPictureInEachFormat) {
    xtest::XServer server(640, 480);
    ASSERT_TRUE(server.Ok());
    setenv("DISPLAY", server.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // 300x200: the 4:3 area is 266x200 at x = 17; a 37x23 picture fits 7 x 8 times.
    constexpr int Width = 300, Height = 200, W = 37, H = 23;
    Output out;
    out.window = SDL_CreateWindow("sharp", 0, 0, Width, Height, SDL_WINDOW_HIDDEN);
    ASSERT_NE(out.window, nullptr) << SDL_GetError();
    out.renderer = SDL_CreateRenderer(out.window, -1, 0);
    ASSERT_NE(out.renderer, nullptr) << SDL_GetError();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(out.renderer, &info);
    if (std::string(info.name) != "opengl") {
        GTEST_SKIP() << "no OpenGL renderer here (" << info.name << ")";
    }
    for (int bits : {16, 24, 32}) {
        const int bytes = bits / 8;
        const int pitch = W * bytes + 6; // rows not packed
        std::vector<uint8_t> picture(size_t(pitch) * H, 0xEE);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // Distinct channels, asymmetric in x and y.
                const uint32_t r = uint32_t(x * 7) & 0xFF, g = uint32_t(y * 11) & 0xFF,
                               b = uint32_t((x * y) * 5 + 40) & 0xFF;
                const uint32_t v =
                    bits == 16 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3 : r << 16 | g << 8 | b;
                for (int i = 0; i < bytes; ++i) { // 24-bit: blue, green, red in memory
                    picture[size_t(y) * pitch + size_t(x) * bytes + i] = uint8_t(v >> (8 * i));
                }
            }
        }
        const platform::FrameView view{picture.data(), pitch, W, H, bits, false};
        platform::ScreenTexture program;
        platform::ScreenTexture repeated;
        repeated.repeatOnUpload = true;
        const std::vector<uint32_t> a = Drawn(out.renderer, view, program, Width, Height);
        const std::vector<uint32_t> b = Drawn(out.renderer, view, repeated, Width, Height);
        ASSERT_EQ(a.size(), b.size()) << bits << "-bit: " << SDL_GetError();
        ASSERT_FALSE(a.empty());
        EXPECT_FALSE(program.repeated) << bits << "-bit: the program was not used";
        EXPECT_EQ(program.width, W);
        EXPECT_TRUE(repeated.repeated);
        EXPECT_EQ(repeated.width, W * 7);
        size_t off = 0;
        int worst = 0;
        size_t first = a.size();
        for (size_t i = 0; i < a.size(); ++i) {
            int d = 0;
            for (int shift : {0, 8, 16}) {
                d = std::max(d, std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
            }
            worst = std::max(worst, d);
            if (d > 1) {
                ++off;
                first = std::min(first, i);
            }
        }
        EXPECT_EQ(off, 0u) << bits << "-bit: pixels apart by more than one level, the first at ("
                           << first % Width << ", " << first / Width << "), worst " << worst;
        // Letterbox columns stay black; the picture starts at x = 17.
        EXPECT_EQ(a[size_t(100) * Width + 5], 0u);
        EXPECT_NE(a[size_t(100) * Width + 40], 0u);
        program = {};
        repeated = {};
    }
}

} // namespace
