// The screen half of the display driver: the full-screen level, the mode, the
// primary surface, and showing it through SDL_Renderer at every unlock.
#include <SDL.h>

#include <memory>

#include "platform/display_driver.h"
#include "platform/display_surface_internal.h"
#include "platform/windowing.h"
#include "platform/windowing_native.h"
#ifdef __EMSCRIPTEN__
#include "platform/web_page.h"
#endif

namespace platform {

namespace {

struct TextureRelease {
    void operator()(SDL_Texture* texture) const {
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) { // not after SDL has shut down at exit
            SDL_DestroyTexture(texture);
        }
    }
};

struct Screen {
    Window* window = nullptr; // the window of the full-screen level
    bool modeSet = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    Surface* primary = nullptr;
    std::unique_ptr<SDL_Texture, TextureRelease> texture;
    uint32_t textureFormat = 0;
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

void Show(const FrameView& view) {
    Screen& screen = TheScreen();
    if (screen.window == nullptr || Headless()) {
        return;
    }
#ifdef __EMSCRIPTEN__
    web::NoteFrameShown();
#endif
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
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const ScreenArea fit = MonitorArea(outputWidth, outputHeight);
    const SDL_Rect area{fit.x, fit.y, fit.width, fit.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, screen.texture.get(), nullptr, &area);
    SDL_RenderPresent(renderer);
}

} // namespace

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
#ifndef __EMSCRIPTEN__ // the page is the screen (SetDisplayMode)
        SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN_DESKTOP);
#endif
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
#ifdef __EMSCRIPTEN__
    // A 4:3 canvas of the mode's width, which the page scales to the browser's window;
    // a full screen of the browser's would need a gesture of its own.
    if (SDL_Window* native = screen.window ? NativeWindow(screen.window) : nullptr) {
        SDL_SetWindowSize(native, width, width * 3 / 4);
    }
#endif
    return true;
}

void RestoreDisplayMode(DisplayDriver* /*driver*/) {
    Screen& screen = TheScreen();
    screen.modeSet = false;
    screen.texture.reset();
    if (screen.window != nullptr && !Headless()) {
#ifndef __EMSCRIPTEN__
        if (SDL_Window* native = NativeWindow(screen.window)) {
            SDL_SetWindowFullscreen(native, 0);
        }
#endif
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
    });
    return screen.primary;
}

} // namespace platform
