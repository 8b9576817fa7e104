// Showing a frame on screen: uploading a 320x200 RGB565 picture and drawing it
// into a 1440x1080 output, sharp-bilinear, against the plain upload and
// nearest-neighbour copy, on the same renderer in the same run: "ratio" is the
// screen's own way (on OpenGL the picture at its own size and the program),
// "repeat_ratio" the picture repeated by whole multiples while uploaded and
// drawn smoothly, both over plain. Under a software OpenGL (Xvfb and Mesa)
// this is the cost the show pays per frame; SDL_VIDEODRIVER picks the screen.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <vector>

#include "platform/display_driver.h"
#include "platform/display_screen_internal.h"

namespace {

void SharpAgainstPlain(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1440, 1080, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    state.SetLabel(info.name);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    std::vector<uint16_t> picture(64000);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint16_t(i * 2654435761u >> 7);
    }
    platform::ScreenTexture sharpTexture;
    platform::ScreenTexture repeatTexture;
    repeatTexture.repeatOnUpload = true;
    const platform::FrameView view{
        reinterpret_cast<const uint8_t*>(picture.data()), 640, 320, 200, 16, false};
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const platform::ScreenArea fit = platform::MonitorArea(outputWidth, outputHeight);
    const SDL_Rect area{fit.x, fit.y, fit.width, fit.height};
    using Clock = std::chrono::steady_clock;
    double plain = 0, sharp = 0, repeat = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        SDL_UpdateTexture(texture, nullptr, picture.data(), 640);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &area);
        SDL_RenderPresent(renderer);
        auto t1 = Clock::now();
        platform::DrawSharp(renderer, view, sharpTexture);
        SDL_RenderPresent(renderer);
        auto t2 = Clock::now();
        platform::DrawSharp(renderer, view, repeatTexture);
        SDL_RenderPresent(renderer);
        auto t3 = Clock::now();
        plain += std::chrono::duration<double>(t1 - t0).count();
        sharp += std::chrono::duration<double>(t2 - t1).count();
        repeat += std::chrono::duration<double>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["sharp_ms"] = sharp / n * 1e3;
    state.counters["ratio"] = sharp / plain;
    state.counters["repeat_ratio"] = repeat / plain;
    sharpTexture = {};
    repeatTexture = {};
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(SharpAgainstPlain)->Unit(benchmark::kMillisecond);

} // namespace
