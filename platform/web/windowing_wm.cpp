// The page's stand-in for the window manager's side of a window and for the
// X connection: there is neither, so the icons have nowhere to go and no
// connection can be lost.
#include "platform/windowing_sdl.h"

namespace platform::detail {

void SetWindowManagerIcons(SDL_Window* /*window*/, const std::vector<Picture>& /*icons*/) {}

void WatchX11Connection(const std::string& /*displayName*/) {}

void GuardX11Crashes(SDL_Window* /*window*/) {}

} // namespace platform::detail
