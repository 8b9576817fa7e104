// The one way platform code brings up an SDL subsystem.
#pragma once

#include <SDL.h>

namespace platform::detail {

// Starts `flags` (SDL_INIT_VIDEO, SDL_INIT_AUDIO) if not yet started; 0 on
// success, as SDL_InitSubSystem. SDL is told first to leave SIGINT and SIGTERM
// alone: it would turn them into quit messages, which the demo ignores while it
// waits for GO!, and the process could no longer be stopped.
inline int InitSdlSubsystem(Uint32 flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(flags);
}

// Starts SDL video once, for windows and the display driver alike. Where no
// real display can be opened (and no stand-in driver, dummy or offscreen, was
// asked for by name in SDL_VIDEODRIVER), says so in one line on standard error
// and ends the process with exit code 1. A lost X display later ends it the
// same way. In windowing_sdl.cpp.
void StartVideo();

} // namespace platform::detail
