// The display driver: a driver object that can be created or not, and its
// display modes, reported one by one through a callback. The driver offers the
// fifteen modes of the DisplayMode table: 16 bits as 5-6-5, 24 bits as
// blue-green-red bytes, 32 bits as 0x00RRGGBB.
//
// The full-screen part (cooperative level, mode switch and restore, the primary
// surface with lock and unlock) joins this header below the marked line.
// Main thread only.
#pragma once

#include <cstdint>

namespace platform {

struct DisplayDriver; // owned by the caller from CreateDisplayDriver to ReleaseDisplayDriver

// The description of a display mode or surface.
struct SurfaceDescription {
    int32_t width;
    int32_t height;
    int32_t pitch;    // bytes from the first byte of one row to the first byte of the next
    int32_t bitCount; // 16, 24 or 32
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
};

// Called once per mode with a description that lives only for the call and the
// context given to EnumerateDisplayModes. Return 1 to go on, 0 to stop.
using DisplayModeCallback = int32_t (*)(const SurfaceDescription* mode, void* context);

// The driver of the active display. Null when it cannot be made (no video, or
// the test hook below). The caller releases it.
DisplayDriver* CreateDisplayDriver();
void ReleaseDisplayDriver(DisplayDriver* driver); // null is ignored

// Reports the driver's modes in table order (or the test list below) until the
// callback returns 0. Returns the number of modes reported.
int EnumerateDisplayModes(DisplayDriver* driver, DisplayModeCallback callback, void* context);

// The description of one of the fifteen table modes, as the driver reports it.
SurfaceDescription DescribeTableMode(int32_t width, int32_t height, int32_t bitCount);

// --- Test hooks ---------------------------------------------------------------

// Makes the next CreateDisplayDriver calls fail (true) or work (false).
void SetDisplayDriverCreationFails(bool fails);
// Replaces the reported modes with `count` copies from `modes`, in that order
// (duplicates kept); count < 0 returns to the fifteen table modes.
void SetReportedDisplayModes(const SurfaceDescription* modes, int count);

// --- Full-screen output -------------------------------------------------------

} // namespace platform
