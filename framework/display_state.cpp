// Definitions of the display state; all zero until OpenDisplay.
#include "framework/display_state.h"

int32_t DisplayWidth;
int32_t DisplayHeight;
int32_t DisplayBits;
platform::WindowHandle DemoWindow;
platform::Surface* PrimarySurface;
platform::SurfaceDescription SurfaceDesc;
void* SurfaceAddress;
int32_t Pitch;
// Owns the block; the four pointers below point into it and go stale when SetupConversion frees
// and replaces it.
uint8_t* FrameMemory;
void* FrameBuffer;
void* SecondFrameBuffer;
void* ThirdFrameBuffer;
void* ConversionScratch;
bool Rgb555;
int32_t RowDwords;
int32_t RowSkip;
int32_t TopOffset;
int32_t DoubledTopOffset;
int32_t LeftOffset;
// Copied from Settings by SetupConversion; later changes there have no effect here.
int32_t Interlaced;
uint32_t PreConvert;
uint32_t CopyKind;
