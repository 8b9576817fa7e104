// Frame pacing on a fixed millisecond grid, the one-message pump and the
// Escape abort. Main thread only.
#pragma once

#include <cstdint>

extern uint32_t TimeNow;       // latest clock reading in ms, modulo 2^32
extern double MsPerTick;       // 1000 / counter frequency
extern uint32_t LastFrameTime; // TimeNow when the last frame was allowed to draw
extern uint32_t FrameInterval; // minimum spacing of drawn frames in ms
extern uint32_t LateCalls;     // late calls since the last drawn frame

// FrameInterval := 1000 / rate (truncated), MsPerTick from the counter's
// frequency, then ResetPacing. A rate of 0 is refused: nothing changes and
// the result is false.
bool StartTiming(uint8_t rate);
// TimeNow := counter x MsPerTick, truncated, modulo 2^32.
void ReadClock();
// ReadClock, then LateCalls := 0 and LastFrameTime := TimeNow.
void ResetPacing();
// Handles at most one waiting window message; while the viewer has paused the
// show (ShowPaused) handles every message until the pause ends, then starts
// the pacing afresh (ResetPacing); after Escape stops the music,
// restores the display, shuts the system down, shows "Demonstration aborted,
// darn it..." and ends the process with 0 (never returns). Otherwise waits,
// by polling the counter, for the next slot of the FrameInterval grid and
// returns 1 (draw and present this pass), or returns 0 at once while the
// program is behind (skip drawing this pass).
int FrameService();

// Functions called at the start of every FrameService call and when it
// returns (with its result); for the capture program. Null removes them.
void SetFrameServiceObserver(void (*before)(), void (*after)(int drawn));
