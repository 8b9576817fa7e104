// The SDL backend's own parts, shared by windowing_sdl.cpp (native windows,
// events, video start-up) and windowing_draw.cpp (painting). Not for other code.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/windowing_internal.h"

namespace platform::detail {

// The backend's state of one top-level window.
struct NativeWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr; // made on first use
};

inline SDL_Rect ToSdl(const Area& a) {
    return {a.x, a.y, a.w, a.h};
}

// Gives the window manager every icon of `icons` (ARGB pixels), where the
// backend lets us (X11: _NET_WM_ICON); elsewhere nothing.
// windowing_x11.cpp, or platform/web/windowing_wm.cpp in the page.
void SetWindowManagerIcons(SDL_Window* window, const std::vector<Picture>& icons);

// A lost connection to the X display, at any moment, ends the process with
// exit code 1 and one line naming `displayName`. Called before SDL opens the
// display, so that Xlib's own handler (its message, then exit()) never runs.
// Ignores SIGPIPE from then on: writes to a closed pipe or socket fail instead.
// windowing_x11.cpp; the page's stand-in does nothing.
void WatchX11Connection(const std::string& displayName);

// Once `window` exists: a crash in code that talks to its X server past Xlib's
// error path (GLX over xcb, when the server has gone) also ends the process as
// a lost connection does; any other crash stays a crash. Main thread.
void GuardX11Crashes(SDL_Window* window);

// Draws the client area of `top` (background, controls, an open list) with `renderer`.
void DrawTopLevel(Window* top, SDL_Renderer* renderer);

} // namespace platform::detail
