// What SDL leaves out of a window manager's view of our windows on X11: the
// icon at every size in _NET_WM_ICON (SDL writes only the one it is given).
// The desktop build only; the page has no window manager.
// Ours first: Xlib's macros (None, Bool, ...) would clash with its names.
#include "platform/windowing_sdl.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace platform::detail {

void SetWindowManagerIcons(SDL_Window* window, const std::vector<Picture>& icons) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return; // Wayland and the rest: SDL's one icon stands
    }
    // Width, height, then the ARGB pixels, per icon; 32-bit items travel as longs.
    std::vector<unsigned long> items;
    for (const Picture& icon : icons) {
        if (icon.pixels.size() != size_t(icon.width) * size_t(icon.height) || icon.width <= 0) {
            continue;
        }
        items.push_back(static_cast<unsigned long>(icon.width));
        items.push_back(static_cast<unsigned long>(icon.height));
        items.insert(items.end(), icon.pixels.begin(), icon.pixels.end());
    }
    if (items.empty()) {
        return;
    }
    Display* display = info.info.x11.display;
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
    XFlush(display);
}

} // namespace platform::detail
