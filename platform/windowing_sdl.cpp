// The windowing service's SDL backend: video start-up (and the refusal to run
// on a display nobody sees), one SDL window per top-level window, SDL events
// turned into messages, the screen, the cursor, bitmap resources, and the
// accessors of windowing_native.h for other platform code.
//
// Sections: video start-up · native windows · events · screen, cursor and
// pictures · native accessors.
#include "platform/windowing_sdl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/sdl_init.h"
#include "platform/web/page.h"
#include "platform/windowing_native.h"
#include "resources/resources.h"

namespace platform {

namespace detail {

void NativeRelease::operator()(NativeWindow* native) const {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        if (native->renderer != nullptr) {
            SDL_DestroyRenderer(native->renderer);
        }
        if (native->window != nullptr) {
            SDL_DestroyWindow(native->window);
        }
    }
    delete native;
}

} // namespace detail

namespace {

constexpr const char* WindowDataKey = "platform.window";

// --- Video start-up -----------------------------------------------------------

[[noreturn]] void EndForNoDisplay(const std::string& why) {
    std::fprintf(stderr, "windowing: %s\n", why.c_str());
    EndProcess(1);
}

// Stand-in drivers show nothing to anyone; SDL falls back to them when no
// real display opens.
bool IsStandIn(const char* driver) {
    return driver == nullptr || SDL_strcmp(driver, "dummy") == 0 ||
           SDL_strcmp(driver, "offscreen") == 0;
}

// True when SDL_VIDEODRIVER (or its hint) names `driver` in its list.
bool AskedForByName(const char* driver) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked == nullptr || driver == nullptr) {
        return false;
    }
    const std::string list = std::string(",") + asked + ",";
    return list.find(std::string(",") + driver + ",") != std::string::npos;
}

std::string WhyNoDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x != nullptr && x[0] != '\0') {
        return std::string("cannot open the display '") + x + "'";
    }
    if (wayland != nullptr && wayland[0] != '\0') {
        return std::string("cannot open the Wayland display '") + wayland + "'";
    }
    return "no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are not set)";
}

} // namespace

namespace detail {

bool OpenVideo(std::string* why) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    const char* x = std::getenv("DISPLAY");
    const bool haveX = x != nullptr && x[0] != '\0';
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool haveWayland = wayland != nullptr && wayland[0] != '\0';
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
        if (!haveX && !haveWayland) {
            *why = WhyNoDisplay();
            return false;
        }
        // Only X to try: without this SDL probes Wayland too, whose library
        // complains on standard error before SDL moves on.
        if (!haveWayland) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        }
    }
    if (haveX) {
        WatchX11Connection(x);
    }
    // The name task lists and window rules go by (X11's WM_CLASS, Wayland's
    // app id); SDL would take the program file's. A viewer's own setting wins.
    setenv("SDL_VIDEO_X11_WMCLASS", "Sandglass", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "Sandglass", 0);
    if (InitSdlSubsystem(SDL_INIT_VIDEO) != 0) {
        *why = WhyNoDisplay();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (IsStandIn(driver) && !AskedForByName(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *why = WhyNoDisplay();
        return false;
    }
    return true;
}

void StartVideo() {
    std::string why;
    if (!OpenVideo(&why)) {
        EndForNoDisplay(why);
    }
}

bool HaveRealScreen() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && !IsStandIn(SDL_GetCurrentVideoDriver());
}

// --- Native windows --------------------------------------------------------------

} // namespace detail

namespace {

SDL_Renderer* CreateRenderer(SDL_Window* native) {
    SDL_Renderer* renderer = SDL_CreateRenderer(native, -1, 0);
    return renderer != nullptr ? renderer : SDL_CreateRenderer(native, -1, SDL_RENDERER_SOFTWARE);
}

} // namespace

namespace detail {

NativeHandle CreateNative(Window* window, int x, int y, bool framed) {
    // High density: the screen draws its picture in the drawable's own pixels.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!framed) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if (window->listOwner != nullptr) {
        // Placed and stacked by us, above everything, never in a task bar.
        flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    }
    NativeHandle native(new NativeWindow);
    native->window = SDL_CreateWindow(window->text.c_str(), x, y, window->clientWidth,
                                      window->clientHeight, flags);
    if (native->window == nullptr) {
        std::fprintf(stderr, "windowing: cannot create the window '%s': %s\n", window->text.c_str(),
                     SDL_GetError());
        return nullptr;
    }
    SDL_SetWindowData(native->window, WindowDataKey, window);
    GuardX11Crashes(native->window);
    // The renderer comes now, while the window is hidden: making it may replace
    // the system's window (an OpenGL one on X), and done to a shown window that
    // swaps a live, titled window under the viewer; a close request sent to the
    // first one is then lost.
    native->renderer = CreateRenderer(native->window);
    return native;
}

void ShowNative(Window* top, bool show) {
    if (show) {
        SDL_ShowWindow(top->native->window);
    } else {
        SDL_HideWindow(top->native->window);
    }
}

void RaiseNative(Window* top) {
    SDL_RaiseWindow(top->native->window);
    SDL_SetWindowInputFocus(top->native->window); // only some systems allow it; harmless
}

bool ClientOrigin(Window* top, int* x, int* y) {
    if (!top->native) {
        return false;
    }
    SDL_GetWindowPosition(top->native->window, x, y);
    return true;
}

void KeepAbove(Window* top, Window* owner) {
    SDL_SetWindowAlwaysOnTop(top->native->window, SDL_TRUE);
    if (owner != nullptr && owner->native) {
        // A window manager keeps a transient window above its owner.
        SDL_SetWindowModalFor(top->native->window, owner->native->window);
    }
}

void SetNativeTitle(Window* top) {
    SDL_SetWindowTitle(top->native->window, top->text.c_str());
}

void SetNativeIcon(Window* top, const std::vector<Picture>& icons) {
    if (icons.empty() || icons[0].pixels.empty()) {
        return;
    }
    const Picture& icon = icons[0];
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(icon.pixels.data()), icon.width, icon.height, 32, icon.width * 4,
            SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(top->native->window, surface);
        SDL_FreeSurface(surface);
    }
    // SDL hands the window manager the one size; where it can, every size.
    SetWindowManagerIcons(top->native->window, icons);
}

} // namespace detail

// --- Events ---------------------------------------------------------------------------

namespace {

Window* TargetOf(Uint32 windowId) {
    if (windowId != 0) {
        if (WindowHandle window = WindowFromNativeId(windowId)) {
            return window;
        }
        if (SDL_GetWindowFromID(windowId) != nullptr) {
            return nullptr; // a native window of ours that is gone
        }
    }
    return detail::ActiveWindow();
}

int MapKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return 'A' + (key - SDLK_a);
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return '0' + (key - SDLK_0);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return KeyF1 + (key - SDLK_F1);
    }
    struct Pair {
        SDL_Keycode sdl;
        int key;
    };
    constexpr Pair keys[] = {
        {SDLK_BACKSPACE, KeyBackspace}, {SDLK_TAB, KeyTab},           {SDLK_RETURN, KeyEnter},
        {SDLK_KP_ENTER, KeyEnter},      {SDLK_ESCAPE, KeyEscape},     {SDLK_SPACE, KeySpace},
        {SDLK_PAGEUP, KeyPageUp},       {SDLK_PAGEDOWN, KeyPageDown}, {SDLK_END, KeyEnd},
        {SDLK_HOME, KeyHome},           {SDLK_LEFT, KeyLeft},         {SDLK_UP, KeyUp},
        {SDLK_RIGHT, KeyRight},         {SDLK_DOWN, KeyDown},         {SDLK_PAUSE, KeyPause},
        {SDLK_PLUS, KeyPlus},           {SDLK_EQUALS, KeyPlus},       {SDLK_MINUS, KeyMinus},
        {SDLK_KP_PLUS, KeyAdd},         {SDLK_KP_MINUS, KeySubtract},
    };
    for (const Pair& pair : keys) {
        if (pair.sdl == key) {
            return pair.key;
        }
    }
    return KeyUnknown;
}

int MapModifiers(Uint16 mod) {
    int result = 0;
    if ((mod & KMOD_SHIFT) != 0) {
        result |= ModShift;
    }
    if ((mod & KMOD_CTRL) != 0) {
        result |= ModControl;
    }
    if ((mod & KMOD_ALT) != 0) {
        result |= ModAlt;
    }
    return result;
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
    Window* window = TargetOf(event.windowID);
    if (window == nullptr) {
        return;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        detail::Enqueue(window, MessageId::Close, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
        window->invalid = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        detail::ActiveWindow() = window;
        break;
    default:
        break;
    }
}

void TranslateSdlEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        return;
    case SDL_KEYDOWN:
        detail::Enqueue(TargetOf(event.key.windowID), MessageId::KeyDown,
                        MapKey(event.key.keysym.sym), MapModifiers(event.key.keysym.mod));
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        detail::Enqueue(TargetOf(event.button.windowID),
                        event.type == SDL_MOUSEBUTTONDOWN ? MessageId::MouseButtonDown
                                                          : MessageId::MouseButtonUp,
                        event.button.button, PackPoint(event.button.x, event.button.y));
        return;
    case SDL_MOUSEMOTION:
        detail::Enqueue(TargetOf(event.motion.windowID), MessageId::MouseMove, 0,
                        PackPoint(event.motion.x, event.motion.y));
        return;
    case SDL_MOUSEWHEEL: {
        int steps = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            steps = -steps;
        }
        detail::Enqueue(TargetOf(event.wheel.windowID), MessageId::MouseWheel, steps,
                        PackPoint(event.wheel.mouseX, event.wheel.mouseY));
        return;
    }
    default:
        // SDL_QUIT follows the close of the last window, which already came as
        // Close; everything else is of no interest here.
        return;
    }
}

} // namespace

namespace detail {

void PumpNative() {
    web::LetProxiedEventsIn();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        TranslateSdlEvent(event);
    }
}

void WaitNative(int timeoutMs) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_WaitEventTimeout(nullptr, timeoutMs);
    } else {
        SDL_Delay(10);
    }
}

// --- Screen, cursor and pictures ---------------------------------------------------

bool ScreenSize(int* width, int* height) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        return false;
    }
    *width = bounds.w;
    *height = bounds.h;
    return true;
}

void ShowNativeCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

Picture LoadPicture(const char* resource) {
    Picture picture;
    const resources::Embedded found = resources::FindResource(resource);
    if (found.data == nullptr) {
        return picture;
    }
    SDL_Surface* loaded =
        SDL_LoadBMP_RW(SDL_RWFromConstMem(found.data, static_cast<int>(found.size)), 1);
    SDL_Surface* argb =
        loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (argb != nullptr) {
        picture.width = argb->w;
        picture.height = argb->h;
        picture.pixels.resize(static_cast<size_t>(argb->w) * static_cast<size_t>(argb->h));
        for (int y = 0; y < argb->h; ++y) {
            std::memcpy(&picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(argb->w)],
                        static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch,
                        static_cast<size_t>(argb->w) * 4);
        }
    }
    SDL_FreeSurface(argb);
    SDL_FreeSurface(loaded);
    return picture;
}

} // namespace detail

// --- Native accessors -------------------------------------------------------------------

SDL_Window* NativeWindow(WindowHandle window) {
    return detail::IsAlive(window) && window->native ? window->native->window : nullptr;
}

SDL_Renderer* WindowRenderer(WindowHandle window) {
    SDL_Window* native = NativeWindow(window);
    if (native == nullptr) {
        return nullptr;
    }
    SDL_Renderer*& renderer = window->native->renderer;
    if (renderer == nullptr) {
        renderer = CreateRenderer(native);
    }
    return renderer;
}

WindowHandle WindowFromNativeId(uint32_t windowId) {
    if (SDL_Window* native = SDL_GetWindowFromID(windowId)) {
        auto* window = static_cast<Window*>(SDL_GetWindowData(native, WindowDataKey));
        return detail::IsAlive(window) ? window : nullptr;
    }
    return nullptr;
}

void ReleaseWindowRenderer(WindowHandle window) {
    if (NativeWindow(window) != nullptr && window->native->renderer != nullptr) {
        SDL_DestroyRenderer(window->native->renderer);
        window->native->renderer = nullptr;
    }
}

void SetExternallyDrawn(WindowHandle window, bool external) {
    if (detail::IsAlive(window)) {
        detail::TopOf(window)->externallyDrawn = external;
    }
}

void DrawWindow(WindowHandle window, SDL_Renderer* renderer) {
    if (detail::IsAlive(window) && renderer != nullptr) {
        detail::DrawTopLevel(detail::TopOf(window), renderer);
    }
}

Rect ControlRect(WindowHandle control) {
    if (!detail::IsAlive(control) || control->parent == nullptr) {
        return {0, 0, 0, 0};
    }
    return detail::ToRect(control->kind == ControlKind::DropDownList ? detail::ComboBoxRect(control)
                                                                     : control->rect);
}

Rect ComboEntryRect(WindowHandle combo, int index) {
    if (!detail::IsAlive(combo) || combo->parent == nullptr || combo->parent->openCombo != combo) {
        return {0, 0, 0, 0};
    }
    const int row = index - combo->scroll.top;
    if (index < 0 || index >= static_cast<int>(combo->entries.size()) || row < 0 ||
        row >= detail::ComboListRows(combo)) {
        return {0, 0, 0, 0};
    }
    const detail::Area list = detail::ComboListRect(combo);
    int right = list.x + list.w - 1;
    if (combo->scroll.Needed()) {
        right -= detail::ScrollBarWidth;
    }
    const int top = list.y + 1 + row * detail::ListItemHeight;
    return {list.x + 1, top, right, top + detail::ListItemHeight};
}

} // namespace platform
