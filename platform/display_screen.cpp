// The screen half of the display driver: the full-screen level, the mode, the
// primary surface, and showing it through SDL_Renderer at every unlock.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/display_driver.h"
#include "platform/display_screen_internal.h"
#include "platform/display_surface_internal.h"
#include "platform/web/page.h"
#include "platform/windowing.h"
#include "platform/windowing_native.h"

namespace platform {

void TextureRelease::operator()(SDL_Texture* texture) const {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) { // not after SDL has shut down at exit
        SDL_DestroyTexture(texture);
    }
}

namespace {

struct Screen {
    Window* window = nullptr; // the window of the full-screen level
    bool modeSet = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    Surface* primary = nullptr;
    ScreenTexture texture;
};

Screen& TheScreen() {
    static Screen screen;
    return screen;
}

bool& HeadlessByRequest() {
    static bool headless = false;
    return headless;
}

bool Headless() {
    if (HeadlessByRequest()) {
        return true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || SDL_strcmp(driver, "dummy") == 0 ||
           SDL_strcmp(driver, "offscreen") == 0;
}

uint32_t SdlFormat(const FrameView& view) {
    switch (view.bits) {
    case 16:
        return view.rgb555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
    case 24:
        return SDL_PIXELFORMAT_BGR24; // bytes blue, green, red
    default:
        return SDL_PIXELFORMAT_RGB888; // 0x00RRGGBB
    }
}

} // namespace

namespace {

// Writes `view` repeated `across` times per pixel and `down` times per row
// into `out` (rows `pitch` bytes apart).
template <typename Pixel>
void Repeat(const FrameView& view, int across, int down, uint8_t* out, int pitch) {
    for (int y = 0; y < view.height; ++y) {
        const auto* src = reinterpret_cast<const Pixel*>(view.address + size_t(y) * view.pitch);
        uint8_t* first = out + size_t(y) * down * pitch;
        auto* dst = reinterpret_cast<Pixel*>(first);
        for (int x = 0; x < view.width; ++x) {
            for (int i = 0; i < across; ++i) {
                *dst++ = src[x];
            }
        }
        const size_t bytes = size_t(view.width) * across * sizeof(Pixel);
        for (int r = 1; r < down; ++r) {
            std::memcpy(first + size_t(r) * pitch, first, bytes);
        }
    }
}

struct Bgr {
    uint8_t b, g, r;
};
static_assert(sizeof(Bgr) == 3);

} // namespace

void DrawSharp(SDL_Renderer* renderer, const FrameView& view, ScreenTexture& texture) {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const ScreenArea fit = MonitorArea(outputWidth, outputHeight);
    const SDL_Rect area{fit.x, fit.y, fit.width, fit.height};
    const WholeScale scale = SharpPrescale(view.width, view.height, fit.width, fit.height);
    const bool repeat = texture.repeatOnUpload || !texture.program.Usable(renderer);
    const int w = repeat ? view.width * scale.x : view.width;
    const int h = repeat ? view.height * scale.y : view.height;
    const uint32_t format = SdlFormat(view);
    if (!texture.texture || texture.format != format || texture.width != w || texture.height != h ||
        texture.repeated != repeat) {
        texture.texture.reset(
            SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h));
        texture.format = format;
        texture.width = w;
        texture.height = h;
        texture.repeated = repeat;
        if (!texture.texture) {
            return;
        }
        // The program blends through the linear filter, even where it draws texels flat.
        const bool exact = repeat && w == fit.width && h == fit.height;
        SDL_SetTextureScaleMode(texture.texture.get(),
                                exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    // Through a lock, which takes any pitch (an update needs whole pixels a row).
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture.texture.get(), nullptr, &pixels, &pitch) != 0) {
        return;
    }
    auto* out = static_cast<uint8_t*>(pixels);
    const int across = repeat ? scale.x : 1;
    const int down = repeat ? scale.y : 1;
    switch (view.bits) {
    case 16:
        Repeat<uint16_t>(view, across, down, out, pitch);
        break;
    case 24:
        Repeat<Bgr>(view, across, down, out, pitch);
        break;
    default:
        Repeat<uint32_t>(view, across, down, out, pitch);
        break;
    }
    SDL_UnlockTexture(texture.texture.get());
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (!repeat && texture.program.Draw(renderer, texture.texture.get(), w, h, area, outputWidth,
                                        outputHeight, scale.x, scale.y)) {
        return;
    }
    // Repeated, or the program turned out unable this once: the next frame repeats.
    SDL_RenderCopy(renderer, texture.texture.get(), nullptr, &area);
}

namespace {

void Show(const FrameView& view) {
    Screen& screen = TheScreen();
    if (screen.window == nullptr || Headless()) {
        return;
    }
    web::NoteFrameShown();
    SDL_Renderer* renderer = WindowRenderer(screen.window);
    if (renderer == nullptr) {
        return;
    }
    DrawSharp(renderer, view, screen.texture);
    SDL_RenderPresent(renderer);
}

} // namespace

int64_t ScreenDelayNs() {
    return web::PaintDelayNs();
}

WholeScale SharpPrescale(int width, int height, int areaWidth, int areaHeight) {
    if (width <= 0 || height <= 0) {
        return {1, 1};
    }
    return {std::max(1, areaWidth / width), std::max(1, areaHeight / height)};
}

ScreenArea MonitorArea(int outputWidth, int outputHeight) {
    ScreenArea area;
    if (outputWidth * 3 >= outputHeight * 4) {
        area.height = outputHeight;
        area.width = outputHeight * 4 / 3;
    } else {
        area.width = outputWidth;
        area.height = outputWidth * 3 / 4;
    }
    area.x = (outputWidth - area.width) / 2;
    area.y = (outputHeight - area.height) / 2;
    return area;
}

void SetHeadlessDisplay(bool headless) {
    HeadlessByRequest() = headless;
}

bool SetFullScreenLevel(DisplayDriver* /*driver*/, Window* window) {
    SDL_Window* native = NativeWindow(window);
    if (native == nullptr) {
        return false;
    }
    Screen& screen = TheScreen();
    screen.window = window;
    SetExternallyDrawn(window, true);
    if (!Headless()) {
        web::UseWholeScreen(native, true);
        if (SDL_Renderer* renderer = WindowRenderer(window)) {
            SDL_RenderSetVSync(renderer, 0); // frames go out as soon as they are unlocked
        }
    }
    return true;
}

bool SetDisplayMode(DisplayDriver* /*driver*/, int32_t width, int32_t height, int32_t bitCount) {
    if (!IsTableMode(width, height, bitCount)) {
        return false;
    }
    Screen& screen = TheScreen();
    screen.modeSet = true;
    screen.width = width;
    screen.height = height;
    screen.bits = bitCount;
    if (SDL_Window* native = screen.window ? NativeWindow(screen.window) : nullptr) {
        web::FitScreenToMode(native, width);
    }
    return true;
}

void RestoreDisplayMode(DisplayDriver* /*driver*/) {
    Screen& screen = TheScreen();
    screen.modeSet = false;
    screen.texture = {};
    if (screen.window != nullptr && !Headless()) {
        if (SDL_Window* native = NativeWindow(screen.window)) {
            web::UseWholeScreen(native, false);
        }
    }
    screen.window = nullptr;
}

Surface* CreatePrimarySurface(DisplayDriver* /*driver*/) {
    Screen& screen = TheScreen();
    if (!screen.modeSet || screen.primary != nullptr) {
        return nullptr;
    }
    screen.primary = CreateShownSurface(screen.width, screen.height, screen.bits, Show, [] {
        TheScreen().primary = nullptr;
        TheScreen().texture = {};
    });
    return screen.primary;
}

} // namespace platform
