// The desktop's side of the page's contract (page.h): no page to report to,
// the window is made full screen on the desktop, the process ends with _exit.
#include "platform/web/page.h"

#include <unistd.h>

namespace platform::web {

void LetProxiedEventsIn() {}

void NoteFrameShown() {}

int64_t PaintDelayNs() {
    return 0;
}

void NotePlayStatus(const sound::PlayStatus& /*status*/) {}

bool ShowPageMessageBox(const char* /*caption*/, const char* /*text*/) {
    return false;
}

bool ScreenIsTheDesktop() {
    return true;
}

void UseWholeScreen(SDL_Window* window, bool on) {
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void FitScreenToMode(SDL_Window* /*window*/, int /*width*/) {}

void EndAtOnce(int code) {
    _exit(code);
}

} // namespace platform::web
