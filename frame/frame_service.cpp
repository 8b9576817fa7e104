// Frame pacing state.
#include "frame/frame_service.h"

uint32_t TimeNow;
double MsPerTick;
uint32_t LastFrameTime;
uint32_t FrameInterval;
uint32_t LateCalls;
