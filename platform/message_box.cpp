// Message boxes through SDL, with standard error as the fallback.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>

namespace platform {

void ShowMessageBox(const char* text, const char* caption) {
    const char* title = caption ? caption : DefaultCaption;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool headless = driver == nullptr || SDL_strcmp(driver, "dummy") == 0 ||
                          SDL_strcmp(driver, "offscreen") == 0;
    if (!headless &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr) == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

} // namespace platform
