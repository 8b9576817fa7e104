// The demo's music: the module, the play handle, the status that is the
// show's clock, and the three wrappers over the sound library.
#pragma once

#include "platform/sound.h"

using PlayStatus = platform::sound::PlayStatus;

extern platform::sound::Module* MusicModule;
extern platform::sound::PlayHandle PlayHandle;
extern PlayStatus MusicStatus;

void PlayMusic();      // plays MusicModule with the loopMusic of Settings into PlayHandle
void GetMusicStatus(); // fills MusicStatus for PlayHandle, as heard when the picture drawn from it
                       // is seen
void StopMusic();      // stops PlayHandle
