// Where the page differs from the desktop, in one contract with one file per
// platform, chosen by the build: page_web.cpp in the emscripten build (the
// browser's events, the show's report to the page, boxes drawn by the page,
// the page as the screen), page_native.cpp everywhere else (nothing, or what
// the desktop does). The shared platform files call these unconditionally.
// Every function is for the thread that runs the show.
#pragma once

#include <SDL.h>

#include "platform/sound.h"

namespace platform::web {

// Runs the calls that the browser's thread has queued for this thread (keyboard
// and mouse events reach SDL that way). Cheap when nothing waits. Desktop: nothing.
void LetProxiedEventsIn();

// Counts one frame shown on the screen and tells the page the position and row it
// was drawn for (the last status kept). Desktop: nothing.
void NoteFrameShown();

// The page's usual time from a picture handed to the canvas until the browser
// paints it: the median of the last few, measured in the page; 0 before the
// first. Desktop: 0. Any thread.
int64_t PaintDelayNs();

// Keeps the music status just read; about once a second (and whenever the order
// position changes) a line with the frame count, the position, the row and the
// milliseconds since the first status goes to the page's console, and the page's
// `Module.sandglassStats` is updated. Desktop: nothing.
void NotePlayStatus(const sound::PlayStatus& status);

// Shows a box with `caption` and `text` in the page (it stays after the program has
// ended, until its OK is pressed), writes "CAPTION: TEXT" to the console and
// returns true. Desktop: false, and the caller shows a box of its own.
bool ShowPageMessageBox(const char* caption, const char* text);

// True on the desktop: the screen is a window of the desktop's, on one of
// its monitors, with a thread of its own that presents (display_screen.cpp).
// Page: false; the canvas is the screen and the show's thread draws it.
bool ScreenIsTheDesktop();

// Makes `window` the screen for the show (`on`) or gives it back (`!on`).
// Desktop: full screen on the desktop, or not. Page: nothing; the canvas is the
// screen (FitScreenToMode).
void UseWholeScreen(SDL_Window* window, bool on);

// Sizes the screen for a mode `width` pixels wide. Page: a 4:3 canvas of that
// width, which the page scales to the browser's window (a full screen of the
// browser's would need a gesture of its own). Desktop: nothing; the full-screen
// window keeps the desktop's size.
void FitScreenToMode(SDL_Window* window, int width);

// Ends the process with `code` at once, after the caller has flushed what it
// writes. Desktop: _exit, with no static destructors (see EndProcess). Page:
// exit(), which hands the end to the browser's thread and the page; _exit would
// throw the exit status out of the show's worker as an error.
[[noreturn]] void EndAtOnce(int code);

} // namespace platform::web
