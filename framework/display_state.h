// The display state that OpenDisplay computes once and PresentFrame reads.
#pragma once

#include <cstdint>

#include "platform/display_driver.h"
#include "platform/windowing.h"

// PreConvert and CopyKind both use ConversionNone for "nothing selected".
inline constexpr uint32_t ConversionNone = 0xFFFF;

// PreConvert: what the frame becomes before the copy.
inline constexpr uint32_t From32To565 = 1; // a 32-bit frame reduced to RGB565

// CopyKind: the copy routine, named by pixel sizes (frame to display, after
// any PreConvert) and geometry. "Centred" frames sit in the middle of a wider
// display; "FullWidth" ones are as wide as the display, centred vertically;
// "Doubled" ones are 320 x 200 at double width and height (every other row
// left out when Interlaced).
inline constexpr uint32_t CopyFullWidth = 0x1; // same pixel size on both sides
inline constexpr uint32_t Copy16Centred320In512 = 0x10;
inline constexpr uint32_t Copy16Doubled = 0x20;
inline constexpr uint32_t Copy16Centred512In640 = 0x30;
inline constexpr uint32_t Copy32To24FullWidth = 0x100;
inline constexpr uint32_t Copy32To24Centred320In512 = 0x200;
inline constexpr uint32_t Copy32To24Doubled = 0x300;
inline constexpr uint32_t Copy32To24Centred512In640 = 0x400;
inline constexpr uint32_t Copy32Centred320In512 = 0x1000;
inline constexpr uint32_t Copy32Doubled = 0x2000;
inline constexpr uint32_t Copy32Centred512In640 = 0x3000;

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
