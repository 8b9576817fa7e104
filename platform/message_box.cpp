// Message boxes through SDL, with standard error where no box can be shown.
#include "platform/message_box.h"
#include "platform/sdl_init.h"

#include <SDL.h>

#include <cstdio>

#include "platform/windowing_native.h"
#ifdef __EMSCRIPTEN__
#include "platform/web_page.h"
#endif

namespace platform {

namespace {
// A box needs a real screen; the dummy and offscreen drivers have none.
bool HaveScreen() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (detail::InitSdlSubsystem(SDL_INIT_VIDEO) != 0) {
            return false;
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcmp(driver, "dummy") != 0 &&
           SDL_strcmp(driver, "offscreen") != 0;
}
} // namespace

void ShowMessageBox(const char* text, const char* caption, Window* owner) {
    const char* title = caption ? caption : DefaultCaption;
    if (text == nullptr) {
        text = "";
    }
#ifdef __EMSCRIPTEN__
    (void)owner;
    web::ShowPageMessageBox(title, text);
    return;
#endif
    if (HaveScreen() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text,
                                                 NativeWindow(owner)) == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

} // namespace platform
