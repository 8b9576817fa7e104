// The sound library: XM modules rendered by libopenmpt, played on a background
// thread to an SDL audio device, to the no-sound output, or (capture) to a
// caller-driven offline output. Operations in the order of a run:
//   Startup, [setup dialog], Init (or SetOption 13 and Init again),
//   LoadModule, StartBackgroundPlay, PlayModule, GetPlayStatus..., StopModule,
//   StopBackgroundPlay, FreeModule, Close.
// All operations are for the main thread only; the player's thread is internal.
#pragma once

#include <cstdint>

namespace platform::sound {

struct Module;               // a loaded module, owned by the library until FreeModule
using PlayHandle = uint32_t; // 0 = none

// The play status, as the demo's PlayStatus record: five 32-bit fields.
struct PlayStatus {
    uint32_t position;  // order position of the music being heard now
    uint32_t pattern;   // pattern at that position
    uint32_t row;       // row within that pattern
    uint32_t sync;      // last sync value
    uint32_t loopCount; // times the song has restarted
};

inline constexpr int OptionForceNoSound = 13;

void Startup();
int Init();                               // 1 on success, 0 when no output opens
void SetOption(int option, int value);    // OptionForceNoSound, 1: Init uses no-sound
Module* LoadModule(const char* fileName); // null when missing, unreadable or not a module
void StartBackgroundPlay(int pollRate);   // 0 = the library's default rate
PlayHandle PlayModule(Module* module, bool loop);
bool GetPlayStatus(PlayHandle handle, PlayStatus* status);
void StopModule(PlayHandle handle);
void StopBackgroundPlay();
void FreeModule(Module* module);
void Close();

// One line naming what really plays the music, with versions.
const char* CreditLine();

} // namespace platform::sound
