// The screen half of the display driver: the full-screen level (or a window),
// the monitor, the mode, the primary surface, and showing it through
// SDL_Renderer at every unlock, on a thread of the screen's own that presents
// at the refresh; the level bar.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// The screen's own thread: it owns the window's renderer, draws the newest
// picture handed over and presents it at the refresh. The main thread only
// copies pictures in and sets the bar, under `lock`.
struct Presenter {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    // Under lock:
    std::vector<uint8_t> pending; // the newest picture not drawn yet
    FrameView pendingView{};      // its shape (address: pending's)
    bool fresh = false;
    bool quit = false;
    int barPercent = -1; // the level bar, shown until barUntil
    Clock::time_point barUntil;
};

std::atomic<int> presentDelayUs{0};
std::atomic<uint64_t> presented{0};

struct Screen {
    Window* window = nullptr; // the window of the full-screen level
    Window* follow = nullptr; // the full screen opens on this one's monitor
    bool modeSet = false;
    bool windowed = false;      // a window, not the full screen
    bool windowedByEnv = false; // SANDGLASS_WINDOWED was read
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    Surface* primary = nullptr;
    ScreenTexture texture; // the main thread's, where no presenter runs
    std::unique_ptr<Presenter> presenter;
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

// --- The level bar -------------------------------------------------------------

// Ten cells in a frame, beside the area's right edge where the black is wide
// enough, else over the area's lower right corner.
void DrawLevelBar(SDL_Renderer* renderer, int percent) {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const ScreenArea area = MonitorArea(outputWidth, outputHeight);
    const int cell = std::max(3, area.height / 60);
    const int gap = std::max(1, cell / 3);
    const int width = cell + 4 * gap;
    const int height = 10 * cell + 11 * gap + 2 * gap;
    const int margin = 2 * cell;
    const int beside = outputWidth - (area.x + area.width);
    const int x = beside >= width + 2 * margin ? area.x + area.width + (beside - width) / 2
                                               : area.x + area.width - width - margin;
    const int y = area.y + area.height - height - margin;
    const SDL_Rect frame{x, y, width, height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderFillRect(renderer, &frame);
    SDL_SetRenderDrawColor(renderer, 224, 224, 224, 255);
    SDL_RenderDrawRect(renderer, &frame);
    const int lit = std::clamp((percent + 5) / 10, 0, 10);
    for (int i = 0; i < 10; ++i) {
        const SDL_Rect c{x + 2 * gap, y + height - 2 * gap - (i + 1) * (cell + gap), cell, cell};
        if (i < lit) {
            SDL_SetRenderDrawColor(renderer, 240, 196, 64, 255); // brass
        } else {
            SDL_SetRenderDrawColor(renderer, 64, 64, 64, 255);
        }
        SDL_RenderFillRect(renderer, &c);
    }
}

// --- The screen's thread ------------------------------------------------------

SDL_Renderer* CreateVsyncRenderer(SDL_Window* window) {
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC)) {
        return r;
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

bool IsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

void PresentLoop(Presenter& p, SDL_Window* window) {
    SDL_Renderer* renderer = CreateVsyncRenderer(window);
    ScreenTexture texture;
    std::vector<uint8_t> drawing;
    FrameView view{};
    bool have = false;
    bool barWasShown = false;
    int lastWidth = 0, lastHeight = 0;
    std::unique_lock<std::mutex> hold(p.lock);
    while (!p.quit) {
        // Woken by a picture; else now and then, for a resize or the bar's end.
        p.wake.wait_for(hold, std::chrono::milliseconds(40), [&] { return p.quit || p.fresh; });
        if (p.quit) {
            break;
        }
        bool draw = false;
        if (p.fresh) {
            std::swap(drawing, p.pending);
            view = p.pendingView;
            view.address = drawing.data();
            p.fresh = false;
            have = draw = true;
        }
        const bool bar = p.barPercent >= 0 && Clock::now() < p.barUntil;
        const int percent = p.barPercent;
        hold.unlock();
        int width = 0, height = 0; // the window's, in pixels (a renderer may lag behind)
        SDL_GetWindowSizeInPixels(window, &width, &height);
        const bool resized = width != lastWidth || height != lastHeight;
        draw = draw || bar || barWasShown || resized;
        if (resized && lastWidth != 0 && renderer != nullptr && IsSoftware(renderer)) {
            // Its window surface has the old size and only a resize event (kept
            // from it) would renew it: a new renderer for the new size.
            texture = {};
            SDL_DestroyRenderer(renderer);
            renderer = CreateVsyncRenderer(window);
        }
        if (draw && have && renderer != nullptr) {
            if (resized) {
                SDL_RenderSetViewport(renderer, nullptr); // the whole new output
            }
            DrawSharp(renderer, view, texture);
            if (bar) {
                DrawLevelBar(renderer, percent);
            }
            SDL_RenderPresent(renderer);
            if (const int us = presentDelayUs.load(std::memory_order_relaxed)) {
                std::this_thread::sleep_for(std::chrono::microseconds(us));
            }
            presented.fetch_add(1, std::memory_order_relaxed);
            barWasShown = bar;
            lastWidth = width;
            lastHeight = height;
        }
        hold.lock();
    }
    hold.unlock();
    texture = {}; // its program and texture belong to this thread's renderer
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
}

// SDL's renderer follows a resize from the thread that pumps events (it
// queues a new viewport), which is not the renderer's thread here: those
// events of the presenter's window are kept from it, and the presenter resets
// the viewport itself when it sees the new size. Runs on the pumping thread.
std::atomic<uint32_t> presenterWindowId{0};

int KeepResizesFromTheRenderer(void* /*userdata*/, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                           event->window.event == SDL_WINDOWEVENT_RESIZED)) {
        const uint32_t id = presenterWindowId.load(std::memory_order_relaxed);
        return id != 0 && event->window.windowID == id ? 0 : 1;
    }
    return 1;
}

bool PresenterRuns(const Screen& screen) {
    return screen.presenter && screen.presenter->thread.joinable();
}

void StartPresenter(Screen& screen) {
    SDL_Window* native = NativeWindow(screen.window);
    if (native == nullptr || PresenterRuns(screen)) {
        return;
    }
    // An SDL window has one renderer: the windowing's goes, the thread makes its own.
    screen.texture = {};
    ReleaseWindowRenderer(screen.window);
    presenterWindowId.store(SDL_GetWindowID(native), std::memory_order_relaxed);
    SDL_SetEventFilter(KeepResizesFromTheRenderer, nullptr); // our pump has emptied SDL's queue
    screen.presenter = std::make_unique<Presenter>();
    screen.presenter->thread = std::thread(PresentLoop, std::ref(*screen.presenter), native);
}

void StopPresenter(Screen& screen) {
    if (!PresenterRuns(screen)) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(screen.presenter->lock);
        screen.presenter->quit = true;
    }
    screen.presenter->wake.notify_one();
    screen.presenter->thread.join();
    screen.presenter.reset();
    presenterWindowId.store(0, std::memory_order_relaxed);
}

void Show(const FrameView& view) {
    Screen& screen = TheScreen();
    if (screen.window == nullptr || Headless()) {
        return;
    }
    web::NoteFrameShown();
    if (PresenterRuns(screen)) {
        Presenter& p = *screen.presenter;
        {
            std::lock_guard<std::mutex> hold(p.lock);
            p.pending.assign(view.address, view.address + size_t(view.pitch) * size_t(view.height));
            p.pendingView = view;
            p.fresh = true;
        }
        p.wake.notify_one();
        return;
    }
    SDL_Renderer* renderer = WindowRenderer(screen.window);
    if (renderer == nullptr) {
        return;
    }
    DrawSharp(renderer, view, screen.texture);
    SDL_RenderPresent(renderer);
}

// --- Monitors and the window -----------------------------------------------------

// The monitor of the full screen: SANDGLASS_DISPLAY, else the followed window's.
int ChosenMonitor(const Screen& screen) {
    const int count = SDL_GetNumVideoDisplays();
    if (const char* asked = std::getenv("SANDGLASS_DISPLAY"); asked != nullptr && *asked != 0) {
        char* end = nullptr;
        const long n = std::strtol(asked, &end, 10);
        if (*end == 0 && n >= 0 && n < count) {
            return int(n);
        }
        std::fprintf(stderr,
                     "display: SANDGLASS_DISPLAY='%s' names no monitor (there %s %d, from 0); "
                     "the show opens on the configuration window's\n",
                     asked, count == 1 ? "is" : "are", count);
    }
    if (SDL_Window* follow = NativeWindow(screen.follow)) {
        const int index = SDL_GetWindowDisplayIndex(follow);
        if (index >= 0) {
            return index;
        }
    }
    return 0;
}

SDL_Rect MonitorBounds(int index) {
    SDL_Rect bounds{0, 0, 640, 480};
    SDL_GetDisplayBounds(index, &bounds);
    return bounds;
}

// A window of whole multiples of 320 x 240 within 85 % of the monitor, centred.
SDL_Rect WindowOn(const SDL_Rect& monitor) {
    int k = 1;
    while (320 * (k + 1) * 100 <= monitor.w * 85 && 240 * (k + 1) * 100 <= monitor.h * 85) {
        ++k;
    }
    const int w = 320 * k, h = 240 * k;
    return {monitor.x + (monitor.w - w) / 2, monitor.y + (monitor.h - h) / 2, w, h};
}

// A framed, resizable window of WindowOn's size on the monitor.
void BecomeWindowOn(SDL_Window* native, const SDL_Rect& monitor) {
    const SDL_Rect r = WindowOn(monitor);
    SDL_SetWindowBordered(native, SDL_TRUE);
    SDL_SetWindowResizable(native, SDL_TRUE);
    SDL_SetWindowSize(native, r.w, r.h);
    SDL_SetWindowPosition(native, r.x, r.y);
}

void ApplyWindowed(Screen& screen) {
    SDL_Window* native = NativeWindow(screen.window);
    if (native == nullptr || Headless() || !web::ScreenIsTheDesktop()) {
        return; // the page is the screen (SetDisplayMode)
    }
    const int index = SDL_GetWindowDisplayIndex(native);
    const SDL_Rect monitor = MonitorBounds(index < 0 ? 0 : index);
    if (screen.windowed) {
        web::UseWholeScreen(native, false);
        BecomeWindowOn(native, monitor);
    } else {
        // Over the whole monitor also where no window manager makes it so.
        SDL_SetWindowResizable(native, SDL_FALSE);
        SDL_SetWindowBordered(native, SDL_FALSE);
        SDL_SetWindowPosition(native, monitor.x, monitor.y);
        SDL_SetWindowSize(native, monitor.w, monitor.h);
        web::UseWholeScreen(native, true);
    }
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
    if (!screen.windowedByEnv) {
        const char* windowed = std::getenv("SANDGLASS_WINDOWED");
        screen.windowed =
            screen.windowed || (windowed != nullptr && std::strcmp(windowed, "1") == 0);
        screen.windowedByEnv = true;
    }
    if (Headless()) {
        return true;
    }
    if (!web::ScreenIsTheDesktop()) {
        web::UseWholeScreen(native, true);
        if (SDL_Renderer* renderer = WindowRenderer(window)) {
            SDL_RenderSetVSync(renderer, 0); // the page's frames go out as they come
        }
    } else {
        // Onto the chosen monitor first: the full screen takes the monitor the window is on.
        const SDL_Rect monitor = MonitorBounds(ChosenMonitor(screen));
        SDL_SetWindowPosition(native, monitor.x, monitor.y);
        SDL_SetWindowSize(native, monitor.w, monitor.h);
        if (screen.windowed) {
            BecomeWindowOn(native, monitor);
        } else {
            web::UseWholeScreen(native, true);
        }
        StartPresenter(screen);
    }
    return true;
}

void FollowMonitorOf(DisplayDriver* /*driver*/, Window* window) {
    TheScreen().follow = window;
}

void SetWindowed(DisplayDriver* /*driver*/, bool windowed) {
    Screen& screen = TheScreen();
    if (screen.windowed == windowed) {
        return;
    }
    screen.windowed = windowed;
    if (screen.window != nullptr) {
        ApplyWindowed(screen);
    }
}

bool Windowed(DisplayDriver* /*driver*/) {
    return TheScreen().windowed;
}

void ShowLevelBar(DisplayDriver* /*driver*/, int percent) {
    Screen& screen = TheScreen();
    if (!PresenterRuns(screen)) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(screen.presenter->lock);
        screen.presenter->barPercent = std::clamp(percent, 0, 100);
        screen.presenter->barUntil = Clock::now() + std::chrono::seconds(1);
    }
    screen.presenter->wake.notify_one();
}

void SetPresentDelay(int microseconds) {
    presentDelayUs.store(std::max(0, microseconds), std::memory_order_relaxed);
}

uint64_t PresentedPictures() {
    return presented.load(std::memory_order_relaxed);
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
    StopPresenter(screen);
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
