// EndProcess and its hook.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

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
    std::fflush(nullptr);
    std::exit(code);
}

void SetProcessEndHook(std::function<void(int)> hook) {
    Hook() = std::move(hook);
}

} // namespace platform
