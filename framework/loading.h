// The second half of start-up, its end and the demo system's half of the
// shut-down. Main thread only.
#pragma once

// RunSystem after the chosen mode is stored: initialises the sound library
// (falling back to the no-sound output), loads MusicModule and opens Library,
// logging each step. Returns with both set; a module that does not load or a
// data file that does not open for update ends the process with exit code 1
// after its message box and the sound library's close.
void LoadMusicAndLibrary();

// Starts the sound library's background player, then logs "" and "Done...".
void FinishLoading();

// Frees FrameMemory, deletes Library when set, stops the background player,
// frees MusicModule and closes the sound library, in that order. The callers
// stop the music and restore the display first.
void ShutdownSystem();
