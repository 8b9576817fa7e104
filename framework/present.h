// PresentFrame: one finished frame picture into the locked primary surface.
#pragma once

// Converts `picture` (FrameWidth x FrameHeight in the frame format; never
// written) as the display state says and copies it to the surface at
// `surfaceAddress` between a lock and an unlock. A failed lock drops the
// frame. Each call, shown or dropped, first adds the virtual clock's cost of a
// frame (nothing on the real clock). Main thread only.
void PresentFrame(void* surfaceAddress, const void* picture);

// A function that sees every picture handed to PresentFrame, after the frame's
// cost on the virtual clock; for the capture program. Null removes it.
void SetPresentObserver(void (*observer)(const void* picture));
