// The viewer's keys while the show runs, in the demo window and in the
// configuration window after GO!: Escape ends the show (the frame service
// runs the abort), Alt+Enter and F11 switch between the full screen and a
// window, P and Pause pause the music and with it the show, + and - (and the
// keypad's) set the volume in steps of 10 %, shown for a second beside the
// picture. Main thread only.
#pragma once

#include <cstdint>

#include "platform/windowing.h"

// 1 while the viewer has paused the show: the frame service then only pumps
// messages until P comes again (or Escape, or a close).
extern uint32_t ShowPaused;

// Acts on a key-down message of `key` with `modifiers` (KeyModifier bits);
// false for a key that means nothing to the show.
bool HandleShowKey(platform::MessageParam key, platform::MessageParam modifiers);
