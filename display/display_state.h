// The display state that OpenDisplay computes once and PresentFrame reads.
#pragma once

#include <cstdint>

#include "platform/display_driver.h"
#include "platform/windowing.h"

inline constexpr uint32_t ConversionNone = 0xFFFF;
inline constexpr uint32_t From32To565 = 1;

extern int32_t DisplayWidth;
extern int32_t DisplayHeight;
extern int32_t DisplayBits;
extern platform::WindowHandle DemoWindow; // the full-screen window
// The one primary surface and the record that every lock fills.
extern platform::Surface* PrimarySurface;
extern platform::SurfaceDescription SurfaceDesc;
extern void* SurfaceAddress; // surface memory, from the set-up lock
extern int32_t Pitch;        // bytes from the first byte of one surface row to the next

// One zero-filled block of four frame-sized pictures, back to back.
extern uint8_t* FrameMemory;
extern void* FrameBuffer;
extern void* SecondFrameBuffer;
extern void* ThirdFrameBuffer;
extern void* ConversionScratch;

extern bool Rgb555;
extern int32_t RowDwords;
extern int32_t RowSkip;
extern int32_t TopOffset;
extern int32_t DoubledTopOffset;
extern int32_t LeftOffset;
extern int32_t Interlaced;
extern uint32_t PreConvert; // ConversionNone or From32To565
extern uint32_t CopyKind;   // a copy routine code, or ConversionNone
