// The display driver: a driver object that can be created or not, and its
// display modes, reported one by one through a callback. The driver offers the
// fifteen modes of the DisplayMode table: 16 bits as 5-6-5, 24 bits as
// blue-green-red bytes, 32 bits as 0x00RRGGBB.
//
// The object is a token that the calls below take; the screen it drives (the
// full-screen level, the mode, the primary surface; "Full-screen output"
// below) is one per process, whichever driver asks.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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
//
// One display: an exclusive full-screen level for a window, a mode from the
// table, and one primary surface in that mode's pixel format. The surface
// memory is ours and keeps its contents between frames, as a screen does.
// Pitch, everywhere below, is the distance in bytes from the first byte of one
// surface row to the first byte of the next; at least width x bytes per pixel.
//
// On screen, every unlock shows the surface in the level's window: a 4:3 area
// (320x200 and 640x400 get 5:6 pixels) as large as the window's drawable
// allows (in pixels, also on a high-density screen), centred on black, scaled
// sharp-bilinear (SharpPrescale). The unlock only hands a copy of the surface
// over and returns at once: a thread of the screen's own draws the newest
// picture and presents it at the next refresh (vsync, where the renderer has
// it), so nothing tears and the caller never waits for the screen; a picture
// not drawn yet when a newer one comes is dropped. The same thread draws the
// picture again when the window's size changes, and the level bar.
// Headless (SDL's dummy or offscreen video, or SetHeadlessDisplay), nothing is
// drawn and everything else behaves the same.

struct Window;
struct Surface; // from CreatePrimarySurface or CreateMemorySurface to ReleaseSurface

// Takes the screen for `window`: full screen over the desktop (or, with
// SANDGLASS_WINDOWED=1 in the environment, a window; see SetWindowed), drawn
// only by the driver from now on. The full screen is on the monitor that
// SANDGLASS_DISPLAY=N names (0 is the first; a number that names no monitor
// is said on standard error and ignored), else on the monitor that holds the
// window given to FollowMonitorOf, else on the first. False when the window is
// null or not top-level.
bool SetFullScreenLevel(DisplayDriver* driver, Window* window);

// The full screen of the next SetFullScreenLevel opens on the monitor that
// holds `window` then (the configuration window); null forgets it.
void FollowMonitorOf(DisplayDriver* driver, Window* window);

// Between the full screen (false) and a resizable, framed window (true) at
// once; the window opens at the largest whole multiple of 320 x 240 that
// takes at most 85 % of its monitor, centred there. The mode, the picture and
// its 4:3 area stay as they are. Before the level, it chooses how the level
// starts. Windowed() says which it is.
void SetWindowed(DisplayDriver* driver, bool windowed);
bool Windowed(DisplayDriver* driver);

// Shows a small bar of `percent` (0..100, in tenths) for a second, in the
// black beside the 4:3 picture where there is room, else over its corner; on
// the screen only, never in the surface or the frame hook's view.
void ShowLevelBar(DisplayDriver* driver, int percent);

// Switches to one of the fifteen modes of the DisplayMode table. False (and
// nothing changed) for any other width, height and bit count.
bool SetDisplayMode(DisplayDriver* driver, int32_t width, int32_t height, int32_t bitCount);
// Back to the desktop as it was before the level; the window stays open.
void RestoreDisplayMode(DisplayDriver* driver);

// The primary surface in the current mode: zero-filled, with the pitch and
// 16-bit layout of the current SurfaceOptions. Null before a mode is set, when
// the options ask for a pitch below one row, or when a primary surface exists.
Surface* CreatePrimarySurface(DisplayDriver* driver);
// A surface in memory only, never shown (tests, benchmarks). Null for a size
// that is not positive, bits other than 16, 24 and 32, or a pitch below a row.
Surface* CreateMemorySurface(int32_t width, int32_t height, int32_t bitCount);
void ReleaseSurface(Surface* surface); // null is ignored
struct SurfaceRelease {
    void operator()(Surface* surface) const { ReleaseSurface(surface); }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceRelease>;

// Locks the whole surface: returns the address of the first byte of its top
// row and fills `description` (pitch, size, bit count, masks). Null when the
// lock fails (an injected failure, or a surface already locked): the caller
// must then not unlock.
void* LockSurface(Surface* surface, SurfaceDescription* description);
// Ends a lock: runs the frame hook, then shows the surface. False when the
// surface was not locked.
bool UnlockSurface(Surface* surface);
// Pitch, size, bit count and masks: 16 bits as 5-6-5 (green mask 0x7E0) or,
// through SurfaceOptions, 5-5-5 (0x3E0); 24 and 32 bits as blue, green, red in
// ascending bytes (masks 0xFF0000, 0xFF00, 0xFF).
void DescribeSurface(const Surface* surface, SurfaceDescription* description);
// How long after an unlock the picture is seen, as far as the screen knows: in
// the page, the browser's usual time until it paints the canvas (measured
// there); 0 on the desktop, where an unlocked picture goes out at once. Any
// thread.
int64_t ScreenDelayNs();

// Where a frame goes in an output of the given size: the 4:3 area of a 1990s
// monitor, as large as fits, centred; the rest stays black.
struct ScreenArea {
    int x, y, width, height;
};
ScreenArea MonitorArea(int outputWidth, int outputHeight);

// "Sharp bilinear": a picture is first repeated by whole numbers per axis
// (nearest-neighbour, so every pixel and scan line keeps the same size), to
// the largest multiple that fits the area, then filtered smoothly into it.
// This is that multiple, at least 1 on each axis.
struct WholeScale {
    int x, y;
};
WholeScale SharpPrescale(int width, int height, int areaWidth, int areaHeight);

// --- Hooks for tests and the capture program -----------------------------------

// Options for the surfaces created after the call.
struct SurfaceOptions {
    int32_t pitch = 0;   // 0: the driver's choice; else bytes, at least one row
    bool rgb555 = false; // 16-bit surfaces use and describe the 5-5-5 layout
};
void SetSurfaceOptions(const SurfaceOptions& options);
SurfaceOptions CurrentSurfaceOptions();

// The next `count` locks of any surface fail, as on a lost surface.
void FailNextLocks(int count);

// What the frame hook sees of a surface at every unlock; valid for the call.
struct FrameView {
    const uint8_t* address; // first byte of the top row
    int32_t pitch;          // bytes
    int32_t width;
    int32_t height;
    int32_t bits;
    bool rgb555; // 16 bits only: 5-5-5 rather than 5-6-5
};
// Called at every unlock that follows a successful lock, before the surface
// is shown. An empty function removes it.
void SetFrameHook(std::function<void(const FrameView&)> hook);

// Never draws on screen, even where a screen exists (capture in CI).
void SetHeadlessDisplay(bool headless);

// Every present of the screen's thread takes `microseconds` longer, as on a
// screen that holds each present to its refresh; 0 removes it. Any thread.
void SetPresentDelay(int microseconds);
// Pictures the screen's thread has presented so far (tests). Any thread.
uint64_t PresentedPictures();

} // namespace platform
