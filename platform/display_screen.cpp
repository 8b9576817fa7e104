// The screen half of the display driver: the full-screen level, the mode, the
// primary surface, and showing it through SDL_Renderer at every unlock.
#include <SDL.h>

#include <algorithm>
#include <memory>

#include "platform/display_driver.h"
#include "platform/display_screen_internal.h"
#include "platform/display_surface_internal.h"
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
    std::unique_ptr<SDL_Texture, TextureRelease> texture;
    uint32_t textureFormat = 0;
    // The picture at its whole-number scale, drawn smoothly into the area;
    // null where the renderer has no render targets (then nearest-neighbour).
    PrescaledTexture prescaled;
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

bool IsTableMode(int32_t width, int32_t height, int32_t bits) {
    struct Size {
        int32_t width, height;
    };
    constexpr Size sizes[] = {{320, 200}, {320, 240}, {512, 384}, {640, 400}, {640, 480}};
    if (bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    for (Size size : sizes) {
        if (size.width == width && size.height == height) {
            return true;
        }
    }
    return false;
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

void DrawSharp(SDL_Renderer* renderer, SDL_Texture* picture, int width, int height,
               PrescaledTexture& prescaled) {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const ScreenArea fit = MonitorArea(outputWidth, outputHeight);
    const SDL_Rect area{fit.x, fit.y, fit.width, fit.height};
    const WholeScale scale = SharpPrescale(width, height, fit.width, fit.height);
    const int w = width * scale.x;
    const int h = height * scale.y;
    SDL_Texture* smooth = nullptr;
    if ((w != fit.width || h != fit.height) && SDL_RenderTargetSupported(renderer)) {
        if (!prescaled.texture || prescaled.width != w || prescaled.height != h) {
            prescaled.texture.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                      SDL_TEXTUREACCESS_TARGET, w, h));
            prescaled.width = w;
            prescaled.height = h;
            if (prescaled.texture) {
                SDL_SetTextureScaleMode(prescaled.texture.get(), SDL_ScaleModeLinear);
            }
        }
        smooth = prescaled.texture.get();
    }
    if (smooth != nullptr && SDL_SetRenderTarget(renderer, smooth) == 0) {
        SDL_RenderCopy(renderer, picture, nullptr, nullptr); // nearest: whole multiples
        SDL_SetRenderTarget(renderer, nullptr);
    } else {
        smooth = picture; // the area is a whole multiple, or no render targets
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, smooth, nullptr, &area);
}

namespace {

void Show(const FrameView& view) {
    Screen& screen = TheScreen();
    if (screen.window == nullptr || Headless()) {
        return;
    }
    SDL_Renderer* renderer = WindowRenderer(screen.window);
    if (renderer == nullptr) {
        return;
    }
    const uint32_t format = SdlFormat(view);
    int textureWidth = 0;
    int textureHeight = 0;
    if (screen.texture) {
        SDL_QueryTexture(screen.texture.get(), nullptr, nullptr, &textureWidth, &textureHeight);
    }
    if (!screen.texture || screen.textureFormat != format || textureWidth != view.width ||
        textureHeight != view.height) {
        screen.texture.reset(SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                               view.width, view.height));
        screen.textureFormat = format;
        if (!screen.texture) {
            return;
        }
        SDL_SetTextureScaleMode(screen.texture.get(), SDL_ScaleModeNearest);
    }
    SDL_UpdateTexture(screen.texture.get(), nullptr, view.address, view.pitch);
    DrawSharp(renderer, screen.texture.get(), view.width, view.height, screen.prescaled);
    SDL_RenderPresent(renderer);
}

} // namespace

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
        SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN_DESKTOP);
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
    return true;
}

void RestoreDisplayMode(DisplayDriver* /*driver*/) {
    Screen& screen = TheScreen();
    screen.modeSet = false;
    screen.texture.reset();
    screen.prescaled = {};
    if (screen.window != nullptr && !Headless()) {
        if (SDL_Window* native = NativeWindow(screen.window)) {
            SDL_SetWindowFullscreen(native, 0);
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
        TheScreen().texture.reset();
        TheScreen().prescaled = {};
    });
    return screen.primary;
}

} // namespace platform
