// The page's stand-in for the window manager's side of a window: there is
// none, so the icons have nowhere to go.
#include "platform/windowing_sdl.h"

namespace platform::detail {

void SetWindowManagerIcons(SDL_Window* /*window*/, const std::vector<Picture>& /*icons*/) {}

} // namespace platform::detail
