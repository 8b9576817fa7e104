// What SDL leaves out on X11: the icon at every size in _NET_WM_ICON (SDL
// writes only the one it is given), and our own end for a lost connection to
// the server, whenever it goes. The desktop build only; the page has no X.
// Ours first: Xlib's macros (None, Bool, ...) would clash with its names.
#include "platform/windowing_sdl.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/process.h"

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

namespace {

// The line a lost connection ends with, made beforehand for the crash guard,
// which may only write(). "windowing: lost the connection to the display ':0'".
char LostLine[320];
int LostLineLength = 0;

void SayLost() {
    if (write(STDERR_FILENO, LostLine, size_t(LostLineLength)) < 0) {
        // Nowhere left to say it; the exit code still tells.
    }
}

// Xlib calls it on a broken connection and exits if it returns; it does not.
// The screen's thread shares the connection: whichever thread sees the loss
// first says it and ends the process; another one waits for that end.
int LostConnection(Display* /*display*/) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) {
        for (;;) {
            pause();
        }
    }
    SayLost();
    EndProcess(1);
}

// The crash guard's connection and the handlers it displaced.
volatile sig_atomic_t GuardedFd = -1;
struct sigaction Displaced[2];
constexpr int GuardedSignals[2] = {SIGSEGV, SIGBUS};

bool ServerGone(int fd) {
    pollfd peer{fd, POLLRDHUP, 0};
    return fd >= 0 && poll(&peer, 1, 0) == 1 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void CrashWhileLost(int signalNumber, siginfo_t* info, void* /*context*/) {
    if (ServerGone(GuardedFd)) {
        SayLost();
        _exit(1);
    }
    // Not ours: the handler we displaced (a sanitizer's, or the default) gets
    // it, when the faulting instruction runs again or the signal is sent again.
    const int slot = signalNumber == SIGSEGV ? 0 : 1;
    sigaction(signalNumber, &Displaced[slot], nullptr);
    if (info->si_code <= 0) {
        raise(signalNumber);
    }
}

} // namespace

void WatchX11Connection(const std::string& displayName) {
    const int length =
        std::snprintf(LostLine, sizeof LostLine,
                      "windowing: lost the connection to the display '%s'\n", displayName.c_str());
    LostLineLength = length < 0                      ? 0
                     : length < int(sizeof LostLine) ? length
                                                     : int(sizeof LostLine) - 1;
    // Xlib keeps a handler that is set before the display opens.
    XSetIOErrorHandler(LostConnection);
    // A write to a server that has gone then fails with EPIPE, which Xlib hands
    // to that handler, instead of ending the process without a word.
    signal(SIGPIPE, SIG_IGN);
}

void GuardX11Crashes(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (GuardedFd >= 0 || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    for (int slot = 0; slot < 2; ++slot) {
        struct sigaction action {};
        action.sa_sigaction = CrashWhileLost;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(GuardedSignals[slot], &action, &Displaced[slot]);
    }
    GuardedFd = ConnectionNumber(info.info.x11.display);
}

} // namespace platform::detail
