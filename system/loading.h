// The end of start-up and the demo system's half of the shut-down.
#pragma once

// Starts the sound library's background player, then logs "" and "Done...".
void FinishLoading();

// Frees FrameMemory, deletes Library when set, stops the background player,
// frees MusicModule and closes the sound library, in that order.
void ShutdownSystem();
