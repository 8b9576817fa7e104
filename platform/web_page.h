// The show's side of the web page (emscripten builds only): lets the browser's
// events in while the show busy-waits, tells the page how the show goes, and shows
// message boxes in the page. Every function is for the thread that runs the show.
#pragma once

#include "platform/sound.h"

namespace platform::web {

// Runs the calls that the browser's thread has queued for this thread (keyboard
// and mouse events reach SDL that way). Cheap when nothing waits.
void LetProxiedEventsIn();

// Counts one frame shown on the screen.
void NoteFrameShown();

// Keeps the music status just read; about once a second (and whenever the order
// position changes) a line with the frame count, the position, the row and the
// milliseconds since the first status goes to the page's console, and the page's
// `Module.sandglassStats` is updated.
void NotePlayStatus(const sound::PlayStatus& status);

// Shows a box with `caption` and `text` in the page (it stays after the program has
// ended, until its OK is pressed) and writes "CAPTION: TEXT" to the console.
void ShowPageMessageBox(const char* caption, const char* text);

} // namespace platform::web
