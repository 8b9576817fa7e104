// The music wrappers over the sound library.
#include "framework/music.h"

#include "framework/globals.h"

platform::sound::Module* MusicModule;
platform::sound::PlayHandle PlayHandle;
PlayStatus MusicStatus;

void PlayMusic() {
    PlayHandle = platform::sound::PlayModule(MusicModule, Settings.loopMusic != 0);
}
void GetMusicStatus() {
    platform::sound::GetPlayStatus(PlayHandle, &MusicStatus);
}
void StopMusic() {
    platform::sound::StopModule(PlayHandle);
}
