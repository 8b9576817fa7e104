// When a picture reaches the screen: the frame service's schedule as seen
// from a status read, the usual time from a slot to the picture handed to
// the screen, and the SANDGLASS_TIMELINE file with one line per picture
// shown. The music status is read for that moment, so that what is on the
// screen is what is heard. Main thread only.
#pragma once

#include <cstdint>

// The nanoseconds from now until a picture drawn from a status read now is
// handed to the screen: the wait for the frame service's next slot, as the
// service would decide now (0 when it would skip the pass, or before
// StartTiming), plus the median of the last drawing-and-presenting times, plus
// what the screen adds before the picture is seen (platform::ScreenDelayNs).
int64_t NsUntilShown();

// The frame service at every call, and when it gives a slot (returns 1).
void NoteFramePass();
void NoteFrameSlot();
// PresentFrame once the picture is handed to the screen (`shown`) or dropped
// (a lost surface). With SANDGLASS_TIMELINE=FILE, a shown picture adds the
// line "monotonic_ns,pass,position,row": CLOCK_MONOTONIC now, the pass
// (frame-service calls from 0) and the MusicStatus it was drawn from. A file
// that cannot be written is said once on standard error and left.
void NoteFrameShown(bool shown);

// Back to the start: no pass, no drawing times, the timeline closed.
void ResetScreenTiming();
