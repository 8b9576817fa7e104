// The show's main sequence.
#pragma once

#include <cstdint>

// The music position at which the show ends: part five returns there.
inline constexpr uint32_t ShowEndPosition = 22;

// Builds the tables, loads the pictures, opens the display, starts the music
// and runs parts one to five; returns when the music reaches ShowEndPosition.
// Needs the demo system started (RunSystem) and the trig tables built. Main
// thread only. Does not return after Escape or a failed display set-up: those
// end the process from inside.
void DemoMain();

// The part whose run step is in progress: 1 to 5, 0 before part one starts.
// Read-only; for the capture program's per-part figures. Main thread only.
int ShowPartInProgress();
