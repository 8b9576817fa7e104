// The music wrappers over the sound library.
#include "framework/music.h"

#include "framework/globals.h"
#include "framework/screen_timing.h"

platform::sound::Module* MusicModule;
platform::sound::PlayHandle PlayHandle;
PlayStatus MusicStatus;

void PlayMusic() {
    PlayHandle = platform::sound::PlayModule(MusicModule, Settings.loopMusic != 0);
}
void GetMusicStatus() {
    // The music as it sounds when the picture drawn from this status is seen.
    platform::sound::GetPlayStatus(PlayHandle, &MusicStatus, NsUntilShown());
}
void StopMusic() {
    platform::sound::StopModule(PlayHandle);
}
