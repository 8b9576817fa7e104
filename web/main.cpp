// The page's entry: the desktop's (framework/main.cpp), and the frame service's own
// count of drawn and skipped passes, which the page's check reads from the console.
#include "framework/entry.h"
#include "framework/frame_service.h"
#include "platform/process.h"

#include <emscripten/em_asm.h>
#include <emscripten/emscripten.h>

#include <cstdint>

namespace {

struct Passes {
    uint32_t drawn = 0;
    uint32_t skipped = 0;
    double lastLineMs = 0;
};
Passes passes;

// About once a second, to the page (web/page.js), which writes the console line.
void CountPass(int drawn) {
    ++(drawn != 0 ? passes.drawn : passes.skipped);
    const double now = emscripten_get_now();
    if (now - passes.lastLineMs >= 1000.0) {
        passes.lastLineMs = now;
        MAIN_THREAD_ASYNC_EM_ASM(
            {
                if (Module["sandglassPasses"]) {
                    Module["sandglassPasses"]($0, $1, $2);
                }
            },
            passes.drawn, passes.skipped, now);
    }
}

} // namespace

int main(int /*argc*/, char** /*argv*/) {
    SetFrameServiceObserver(nullptr, CountPass);
    platform::EndProcess(WinMain(nullptr, nullptr, "", 0));
}
