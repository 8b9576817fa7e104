// Placeholder sound library: no output yet, modules never load.
#include "platform/sound.h"

#include <utility>

namespace platform::sound {

void Startup() {}
int Init() {
    return 1;
}
void SetOption(int, int) {}
Module* LoadModule(const char*) {
    return nullptr;
}
void StartBackgroundPlay(int) {}
PlayHandle PlayModule(Module*, bool) {
    return 0;
}
namespace {
std::function<PlayStatus()> scripted;
}
bool GetPlayStatus(PlayHandle, PlayStatus* status) {
    if (scripted) {
        *status = scripted();
        return true;
    }
    *status = {};
    return false;
}
void SetScriptedStatus(std::function<PlayStatus()> source) {
    scripted = std::move(source);
}
void UseOfflineOutput() {}
size_t RenderOffline(int16_t*, size_t) {
    return 0;
}
void StopModule(PlayHandle) {}
void StopBackgroundPlay() {}
void FreeModule(Module*) {}
void Close() {}
const char* CreditLine() {
    return "libopenmpt on SDL";
}

} // namespace platform::sound
