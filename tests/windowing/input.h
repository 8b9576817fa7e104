// Test input for the windowing service: SDL events pushed at client positions,
// pumping until the queue is empty, and a script of steps for the moments when
// a message loop would wait.
#pragma once

#include <SDL.h>

#include <deque>
#include <functional>

#include "platform/windowing.h"
#include "platform/windowing_native.h"

namespace testinput {

inline Uint32 IdOf(platform::WindowHandle top) {
    SDL_Window* native = platform::NativeWindow(top);
    return native != nullptr ? SDL_GetWindowID(native) : 0;
}

inline void PushButton(platform::WindowHandle top, Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = IdOf(top);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

inline void Press(platform::WindowHandle top, int x, int y) {
    PushButton(top, SDL_MOUSEBUTTONDOWN, x, y);
}
inline void Release(platform::WindowHandle top, int x, int y) {
    PushButton(top, SDL_MOUSEBUTTONUP, x, y);
}
inline void Move(platform::WindowHandle top, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = IdOf(top);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}
inline void Click(platform::WindowHandle top, int x, int y) {
    Press(top, x, y);
    Release(top, x, y);
}
// A click in the middle of a rectangle in client coordinates.
inline void ClickRect(platform::WindowHandle top, const platform::Rect& r) {
    Click(top, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
inline void ClickControl(platform::WindowHandle control) {
    ClickRect(platform::ParentWindow(control), platform::ControlRect(control));
}

inline void Wheel(platform::WindowHandle top, int steps, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = IdOf(top);
    e.wheel.y = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    SDL_PushEvent(&e);
}

// top null: the event names no window (it goes to the active one).
inline void PressKey(platform::WindowHandle top, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = top != nullptr ? IdOf(top) : 0;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

inline void CloseRequest(platform::WindowHandle top) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = top != nullptr ? IdOf(top) : 0;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

// The window's client area drawn into a new ARGB8888 surface (the caller frees it).
inline SDL_Surface* RenderToSurface(platform::WindowHandle window) {
    platform::Rect client{};
    platform::GetClientRect(window, &client);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, client.right, client.bottom, 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    platform::DrawWindow(window, renderer);
    SDL_RenderPresent(renderer);
    SDL_DestroyRenderer(renderer);
    return surface;
}

// Dispatches every waiting message (and the paints they cause).
inline void Pump() {
    platform::Message m{};
    while (platform::TakeMessage(&m)) {
        platform::TranslateMessage(m);
        platform::DispatchMessage(m);
    }
}

// Steps run one per wait of a message loop; when they run out, `exhausted` runs
// (it must end the loop, or the test would hang).
class Script {
public:
    Script(std::deque<std::function<void()>> steps, std::function<void()> exhausted)
        : steps_(std::move(steps)), exhausted_(std::move(exhausted)) {
        platform::SetWaitHook([this] { Next(); });
    }
    ~Script() { platform::SetWaitHook(nullptr); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    bool Finished() const { return steps_.empty(); }

private:
    void Next() {
        if (steps_.empty()) {
            exhausted_();
            return;
        }
        auto step = std::move(steps_.front());
        steps_.pop_front();
        step();
    }
    std::deque<std::function<void()>> steps_;
    std::function<void()> exhausted_;
};

} // namespace testinput
