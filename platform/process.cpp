// EndProcess and its hook.
#include "platform/process.h"

#include <cstdio>
#include <iostream>
#include <utility>

#include "platform/web/page.h"

namespace platform {

namespace {
std::function<void(int)>& Hook() {
    static std::function<void(int)> hook;
    return hook;
}
} // namespace

void EndProcess(int code) {
    if (auto hook = std::exchange(Hook(), nullptr)) {
        hook(code);
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // _exit, not exit: the process may end from any moment of the run (a
    // closed window, a lost display), with the player thread still rendering
    // and windows still open. exit() would run static destructors under that
    // thread (std::terminate on its joinable handle, or freed state under it)
    // and hand SDL windows back to a display server that may be gone, which can
    // hang. Every file we write is finished by the hook or flushed above; the
    // system reclaims the rest. (The page ends through exit(): web/page.h.)
    web::EndAtOnce(code);
}

void SetProcessEndHook(std::function<void(int)> hook) {
    Hook() = std::move(hook);
}

} // namespace platform
