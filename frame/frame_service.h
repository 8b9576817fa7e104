// Frame pacing on a fixed millisecond grid, the one-message pump and the
// Escape abort. Main thread only.
#pragma once

#include <cstdint>

extern uint32_t TimeNow;       // latest clock reading in ms, modulo 2^32
extern double MsPerTick;       // 1000 / counter frequency
extern uint32_t LastFrameTime; // TimeNow when the last frame was allowed to draw
extern uint32_t FrameInterval; // minimum spacing of drawn frames in ms
extern uint32_t LateCalls;     // late calls since the last drawn frame

void StartTiming(uint8_t rate); // FrameInterval = 1000 / rate; rate 0 is refused
void ReadClock();
void ResetPacing();
// 1: draw and present this pass; 0: skip it. Does not return after Escape.
int FrameService();
