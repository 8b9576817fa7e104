// Placeholder sound library: no output yet, modules never load.
#include "platform/sound.h"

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
bool GetPlayStatus(PlayHandle, PlayStatus* status) {
    *status = {};
    return false;
}
void StopModule(PlayHandle) {}
void StopBackgroundPlay() {}
void FreeModule(Module*) {}
void Close() {}
const char* CreditLine() {
    return "libopenmpt on SDL";
}

} // namespace platform::sound
